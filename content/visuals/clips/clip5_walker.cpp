// Clip 5: an old man with hat and cane walking, four strides in 80 steps.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vis {

namespace {

constexpr double kGround = 160; // the caption below him starts at row 170

// His pose at one step: gait cycles g (four per loop) and the body's key points.
struct Walker {
    double g, gam;
    V2 hip, neck, head;
};

V2 foot_at(const Walker &w, double off) {
    double u = frac(w.g + off);
    if (u < 0.5) return V2{w.hip.x + 24 - 96 * u, kGround};
    double s = (u - 0.5) / 0.5;
    return V2{w.hip.x - 24 + 48 * smoothstep(0, 1, s), kGround - 14 * std::sin(kPi * s)};
}

void draw_leg(Canvas &c, const Walker &w, double off) {
    V2 f = foot_at(w, off);
    V2 k = knee(w.hip, f, 33, 33, -1);
    fill_outlined(
        c,
        [&](V2 p) {
            return std::min(std::min(sd_capsule(p, w.hip, k, 8, 6), sd_capsule(p, k, f, 6, 5)),
                            sd_capsule(p, f + V2{-2, -2}, f + V2{11, 0}, 4.5, 3.5));
        },
        1.0);
}

// Returns where the hand is.
V2 draw_arm(Canvas &c, const Walker &w, double swing) {
    V2 sh = w.neck + V2{-1, 6};
    V2 el = sh + V2{std::sin(swing), std::cos(swing)} * 22;
    V2 ha = el + V2{std::sin(swing + 0.5), std::cos(swing + 0.5)} * 20;
    fill_outlined(
        c, [&](V2 p) { return std::min(sd_capsule(p, sh, el, 6, 5), sd_capsule(p, el, ha, 5, 4)); },
        1.0);
    return ha;
}

// Head with a beard, a nose and a hat.
void draw_head(Canvas &c, V2 head) {
    fill_outlined(
        c,
        [&](V2 p) {
            return std::min(
                std::min(sd_circle(p, head, 10), sd_ellipse(p, head + V2{4, 9}, 8, 7, 0.3)),
                sd_circle(p, head + V2{10, 1}, 3.5));
        },
        1.0);
    fill_outlined(
        c,
        [&](V2 p) {
            return std::min(sd_capsule(p, head + V2{-15, -7}, head + V2{17, -8}, 2.5),
                            sd_box(p, head + V2{1, -15}, 10, 7, -0.04));
        },
        1.0);
    c.fill([&](V2 p) { return sd_box(p, head + V2{1, -10}, 10.5, 1.3, -0.04); }, 0.0); // hat band
}

} // namespace

void draw_walker(Canvas &c, double ph) {
    Walker w;
    w.g = ph * 4.0; // gait cycles
    w.gam = w.g * kTau;
    w.hip = V2{150, kGround - 64 + 2.5 * std::cos(2 * w.gam)};
    w.neck = w.hip + V2{9, -46};
    w.head = w.neck + V2{5, -13};

    // The pavement: dashes sliding back as he walks (96 pixels per stride, dash every 24).
    double shift = frac(w.g) * 96.0;
    c.paint([&](V2 p) { return std::fabs(p.y - (kGround + 6.5)) - 1.5; },
            [&](V2 p) { return frac((p.x + shift) / 24.0) < 0.45 ? 1.0 : 0.0; });
    c.fill([&](V2 p) { return sd_ellipse(p, V2{w.hip.x + 4, kGround + 6}, 40, 4); }, 0.0);

    double swing = 0.55 * std::sin(w.gam);
    draw_arm(c, w, -swing);
    draw_leg(c, w, 0.5);
    draw_leg(c, w, 0.0);
    // Coat over the thighs: body and tails.
    std::vector<V2> coat = {w.neck + V2{-10, 0}, w.neck + V2{10, 2}, w.hip + V2{15, 22},
                            w.hip + V2{-16 - 3 * std::sin(w.gam), 24}};
    fill_outlined(
        c, [&](V2 p) { return sd_polygon(p, coat) - 3; }, 1.0);
    draw_head(c, w.head);
    // Front arm holding a cane that swings with him.
    V2 hand = draw_arm(c, w, swing);
    V2 tipc{hand.x + 10 + 18 * std::sin(w.gam + 0.4), kGround + 3};
    c.fill(
        [&](V2 p) {
            return std::min(sd_capsule(p, hand, tipc, 2.2),
                            sd_capsule(p, hand, hand + V2{-8, -5}, 2.5));
        },
        1.0);
}

} // namespace vis
