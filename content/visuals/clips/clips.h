// The ten clips' drawings, one file each (clipN_name.cpp). Each draws step ph (0 <= ph < 1) of
// its loop on a cleared canvas; the clips with film dust take the frame's own dust generator.
#pragma once

#include "content/visuals/font.h"
#include "content/visuals/raster.h"

#include <vector>

namespace vis {

// digits: the counts 8 down to 2, drawn once for the whole clip.
void draw_countdown(Canvas &c, double ph, const std::vector<Bitmap> &digits, Rng &dust);
void draw_dancer(Canvas &c, double ph, Rng &dust);
void draw_match(Canvas &c, double ph);
void draw_reel(Canvas &c, double ph);
void draw_nut(Canvas &c, double ph);
void draw_walker(Canvas &c, double ph);
void draw_face(Canvas &c, double ph, Rng &dust);
void draw_hands(Canvas &c, double ph, Rng &dust);
void draw_pour(Canvas &c, double ph);
void draw_finger(Canvas &c, double ph);

} // namespace vis
