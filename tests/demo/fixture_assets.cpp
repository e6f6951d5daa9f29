// Stand-in clips for the show's per-frame code in tests: videot with ten clips of three frames
// each, distinct patterns per clip and frame. The texture and text picture come from the
// effects' test pictures (nitrate_effects_pictures).
#include "data/catalogue.h"
#include "effects/video.h"

namespace {

constexpr int kClips = 10;
constexpr int kFixtureClipFrames = 3;
constexpr int kClipBytes = kFixtureClipFrames * kVideoFrameBytes;

unsigned char clip_data[kClips][kClipBytes];

struct Filler {
    Filler() {
        for (int c = 0; c < kClips; ++c)
            for (int i = 0; i < kClipBytes; ++i)
                clip_data[c][i] = static_cast<unsigned char>(((i / kVideoFrameBytes) * 0x55) ^
                                                             ((i % 40) * (c + 1)));
    }
} filler;

} // namespace

video_clip videot[kClips] = {
    {0, "", clip_data[0], kFixtureClipFrames}, {0, "", clip_data[1], kFixtureClipFrames},
    {0, "", clip_data[2], kFixtureClipFrames}, {0, "", clip_data[3], kFixtureClipFrames},
    {0, "", clip_data[4], kFixtureClipFrames}, {0, "", clip_data[5], kFixtureClipFrames},
    {0, "", clip_data[6], kFixtureClipFrames}, {0, "", clip_data[7], kFixtureClipFrames},
    {0, "", clip_data[8], kFixtureClipFrames}, {0, "", clip_data[9], kFixtureClipFrames},
};
