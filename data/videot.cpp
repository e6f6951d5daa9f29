// The clip table: record n plays clip n of data/assets.def. The positions change while the show
// runs.
#include "data/catalogue.h"

video_clip videot[kClipCount] = {
#define NITRATE_CLIP(symbol, file, frames) {0.0f, "", symbol, frames},
#include "data/assets.def"
};
