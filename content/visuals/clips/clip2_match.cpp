// Clip 2: a struck match burning, a flicker loop of 10 steps.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <cmath>

namespace vis {

void draw_match(canvas &c, double ph) {
    double th = ph * kTau;
    const vec2 head{159, 140};
    // The glow around the flame.
    shade_all(c, [&](vec2 p) {
        double d = len(p - vec2{159, 100}) / 85.0;
        return d < 1.0 ? 0.42 * (1.0 - d) * (1.0 - d) : 0.0;
    });
    // Flame: a tapering tongue that sways, with a dark core above the head.
    vec2 base{159, 124};
    vec2 tip{159 + 7 * std::sin(th) + 3 * std::sin(2 * th + 1.0), 38 + 7 * std::sin(3 * th)};
    double w = 22 + 3 * std::sin(2 * th);
    auto wobble = [&](vec2 p) {
        double k = clamp01((base.y - p.y) / (base.y - tip.y));
        return vec2{p.x - 5 * k * std::sin(p.y * 0.09 + 2 * th), p.y};
    };
    c.fill([&](vec2 p) { return sd_capsule(wobble(p), base, tip, w, 1.5); }, 1.0);
    c.fill(
        [&](vec2 p) {
            return sd_capsule(wobble(p), base + vec2{0, 4}, base + vec2{0, -26}, 9, 3);
        },
        0.0);
    // The stick, drawn over the flame's foot: solid wood with its shaded edge, charred just below
    // the head.
    const vec2 foot{178, 215};
    fill_outlined(
        c, [&](vec2 p) { return sd_capsule(p, foot, head, 5.5); }, 1.0, 1.5);
    c.fill(
        [&](vec2 p) {
            return sd_capsule(p, foot + vec2{4, 0}, head + vec2{3.5, 16}, 0.7);
        },
        0.0);
    c.fill([&](vec2 p) { return sd_capsule(p, head, head + vec2{1.5, 15}, 5.2); }, 0.0);
    c.fill(
        [&](vec2 p) {
            return sd_capsule(p, head + vec2{3.5, 10}, head + vec2{3.8, 13}, 1.0);
        },
        1.0);
    // The head: a round bulb, charred black, its rim lit by the flame, with embers glowing.
    fill_outlined(
        c,
        [&](vec2 p) {
            return sd_ellipse(p, head + vec2{0, -1}, 10, 12);
        },
        1.0, 1.5);
    c.fill([&](vec2 p) { return sd_ellipse(p, head + vec2{0.5, 0}, 7.5, 9.5); }, 0.0);
    for (int i = 0; i < 3; i++) {
        vec2 e =
            head + vec2{-3.0 + 3 * i, 3.0 - 2 * i} + vec2{std::sin(th + i), std::cos(2 * th + i)};
        c.fill([&](vec2 p) { return sd_circle(p, e, 1.6); }, 1.0);
    }
    // Sparks rising from the head, each on its own path.
    for (int i = 0; i < 6; i++) {
        double t = frac(ph * (i % 2 + 1) + i / 6.0);
        double vx = (i - 2.5) * 9;
        vec2 s{head.x + vx * t * 1.6, head.y - 10 - 120 * t + 40 * t * t};
        c.fill([&](vec2 p) { return sd_circle(p, s, 1.8 * (1 - t) + 1.0); }, 1.0);
    }
}

} // namespace vis
