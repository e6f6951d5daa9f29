// Clip 2: a struck match burning, a flicker loop of 10 steps.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <cmath>

namespace vis {

void draw_match(Canvas &c, double ph) {
    double th = ph * kTau;
    const V2 head{159, 140};
    // The glow around the flame.
    shade_all(c, [&](V2 p) {
        double d = len(p - V2{159, 100}) / 85.0;
        return d < 1.0 ? 0.42 * (1.0 - d) * (1.0 - d) : 0.0;
    });
    // Flame: a tapering tongue that sways, with a dark core above the head.
    V2 base{159, 124};
    V2 tip{159 + 7 * std::sin(th) + 3 * std::sin(2 * th + 1.0), 38 + 7 * std::sin(3 * th)};
    double w = 22 + 3 * std::sin(2 * th);
    auto wobble = [&](V2 p) {
        double k = clamp01((base.y - p.y) / (base.y - tip.y));
        return V2{p.x - 5 * k * std::sin(p.y * 0.09 + 2 * th), p.y};
    };
    c.fill([&](V2 p) { return sd_capsule(wobble(p), base, tip, w, 1.5); }, 1.0);
    c.fill(
        [&](V2 p) {
            return sd_capsule(wobble(p), base + V2{0, 4}, base + V2{0, -26}, 9, 3);
        },
        0.0);
    // The stick, drawn over the flame's foot: solid wood with its shaded edge, charred just below
    // the head.
    const V2 foot{178, 215};
    fill_outlined(
        c, [&](V2 p) { return sd_capsule(p, foot, head, 5.5); }, 1.0, 1.5);
    c.fill([&](V2 p) { return sd_capsule(p, foot + V2{4, 0}, head + V2{3.5, 16}, 0.7); }, 0.0);
    c.fill([&](V2 p) { return sd_capsule(p, head, head + V2{1.5, 15}, 5.2); }, 0.0);
    c.fill([&](V2 p) { return sd_capsule(p, head + V2{3.5, 10}, head + V2{3.8, 13}, 1.0); }, 1.0);
    // The head: a round bulb, charred black, its rim lit by the flame, with embers glowing.
    fill_outlined(
        c,
        [&](V2 p) {
            return sd_ellipse(p, head + V2{0, -1}, 10, 12);
        },
        1.0, 1.5);
    c.fill([&](V2 p) { return sd_ellipse(p, head + V2{0.5, 0}, 7.5, 9.5); }, 0.0);
    for (int i = 0; i < 3; i++) {
        V2 e = head + V2{-3.0 + 3 * i, 3.0 - 2 * i} + V2{std::sin(th + i), std::cos(2 * th + i)};
        c.fill([&](V2 p) { return sd_circle(p, e, 1.6); }, 1.0);
    }
    // Sparks rising from the head, each on its own path.
    for (int i = 0; i < 6; i++) {
        double t = frac(ph * (i % 2 + 1) + i / 6.0);
        double vx = (i - 2.5) * 9;
        V2 s{head.x + vx * t * 1.6, head.y - 10 - 120 * t + 40 * t * t};
        c.fill([&](V2 p) { return sd_circle(p, s, 1.8 * (1 - t) + 1.0); }, 1.0);
    }
}

} // namespace vis
