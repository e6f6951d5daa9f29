// The ten clips' drawings, one file each (clipN_name.cpp). Each draws step ph (0 <= ph < 1) of
// its loop on a cleared canvas; the clips with film dust take the frame's own dust generator.
#pragma once

#include "content/visuals/font.h"
#include "content/visuals/raster.h"

#include <vector>

namespace vis {

void draw_countdown(canvas &c, double ph, rng &dust);
void draw_dancer(canvas &c, double ph, rng &dust);
void draw_match(canvas &c, double ph);
void draw_reel(canvas &c, double ph);
void draw_nut(canvas &c, double ph);
void draw_walker(canvas &c, double ph);
void draw_face(canvas &c, double ph, rng &dust);
void draw_hands(canvas &c, double ph, rng &dust);
void draw_pour(canvas &c, double ph);
void draw_finger(canvas &c, double ph);

} // namespace vis
