// Clip 0: film countdown leader, 7 counts (8 down to 2) of 9 steps each.
//
// The leader sits in the lower part of the frame: the timeline lays a line of text over the top
// band (rows 20 to 58), and the text is ORed on, so that band stays black in every frame.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vis {

namespace {

constexpr double kLeaderTop = 66; // first row the leader may light

} // namespace

void draw_countdown(canvas &c, double ph, const std::vector<bitmap> &digits, rng &dust) {
    // Centres on pixel corners, so the straight lines of odd width fall on whole pixels.
    const vec2 C{160.5, 134.5};
    const double R = 62;
    int count = std::min(6, int(ph * 7));
    double s = ph * 7 - count;
    double sweep = s * kTau;
    shade_all(c, [&](vec2 p) {
        vec2 d = p - C;
        double r = len(d);
        if (r > R) return 0.0;
        double ang = std::atan2(d.y, d.x) + kPi / 2;
        if (ang < 0) ang += kTau;
        return ang < sweep ? 0.38 : 0.1;
    });
    auto ring = [&](double r, double w) {
        c.fill([&](vec2 p) { return std::fabs(len(p - C) - r) - w / 2; }, 1.0);
    };
    ring(R, 4.0);
    ring(R - 12, 3.0);
    // The cross hairs: across the whole width below the band, and up and down inside the ring.
    c.fill([&](vec2 p) { return std::fabs(p.y - C.y) - 1.5; }, 1.0);
    c.fill([&](vec2 p) { return sd_box(p, C, 1.5, R); }, 1.0);
    // The frame line of the leader's picture, below the band.
    c.fill(
        [&](vec2 p) {
            double outer = sd_box(p, vec2{160.5, 136.5}, 150, 58);
            return std::max(std::fabs(outer) - 1.5, kLeaderTop + 10 - p.y);
        },
        1.0);
    vec2 hand = polar(C, sweep - kPi / 2, R);
    c.fill([&](vec2 p) { return sd_capsule(p, C, hand, 2.0); }, 1.0);
    // The count, ringed in black so it stands out of the sweep.
    const bitmap &b = digits[count];
    for (int dy = -3; dy <= 3; dy += 3)
        for (int dx = -3; dx <= 3; dx += 3) stamp(c, b, C.x + dx, C.y + dy, 0.0);
    stamp(c, b, C.x, C.y, 1.0);
    // Dust only on the lower part; then the band is cleared whatever fell on it.
    film_dust(c, dust, 3, 1.0);
    film_dust(c, dust, 2, 0.0);
    c.fill([&](vec2 p) { return p.y - kLeaderTop; }, 0.0);
}

} // namespace vis
