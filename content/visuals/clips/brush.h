// Drawing helpers shared by the clips: painters over the canvas of raster.h, a bitmap stamp,
// film dust and the two-bone reach of the figures' limbs.
#pragma once

#include "content/visuals/font.h"
#include "content/visuals/raster.h"

#include <cmath>

namespace vis {

constexpr double kTau = 2.0 * kPi;

inline double frac(double v) {
    return v - std::floor(v);
}

// A full-canvas painter for pictures computed per pixel.
template <class Shade> void shade_all(canvas &c, Shade f) {
    c.paint([](vec2) { return -1.0; }, f);
}

// Paints a shape with a dark border of w pixels around it first, so that overlapping lit parts
// stay apart.
template <class Sdf> void fill_outlined(canvas &c, Sdf sdf, double value, double w = 2.0) {
    c.fill([&](vec2 p) { return sdf(p) - w; }, 0.0);
    c.fill(sdf, value);
}
template <class Sdf, class Shade>
void paint_outlined(canvas &c, Sdf sdf, Shade shade, double w = 2.0) {
    c.fill([&](vec2 p) { return sdf(p) - w; }, 0.0);
    c.paint(sdf, shade);
}

// Draws a coverage bitmap centred at (cx, cy) with the given grey value.
void stamp(canvas &c, const bitmap &b, double cx, double cy, double value);

// Dust and hair on the film: a few blobs per frame, different on every frame.
void film_dust(canvas &c, rng &r, int blobs, double value);

// Two-bone reach: the joint between a and b at lengths l1, l2, bent towards side (+1 or -1:
// the side of the line a->b, positive = to the right of the direction of travel).
vec2 knee(vec2 a, vec2 b, double l1, double l2, double side);

} // namespace vis
