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
struct walker_pose {
    double g, gam;
    vec2 hip, neck, head;
};

vec2 foot_at(const walker_pose &w, double off) {
    double u = frac(w.g + off);
    if (u < 0.5) return vec2{w.hip.x + 24 - 96 * u, kGround};
    double s = (u - 0.5) / 0.5;
    return vec2{w.hip.x - 24 + 48 * smoothstep(0, 1, s), kGround - 14 * std::sin(kPi * s)};
}

void draw_leg(canvas &c, const walker_pose &w, double off) {
    vec2 f = foot_at(w, off);
    vec2 k = knee(w.hip, f, 33, 33, -1);
    fill_outlined(
        c,
        [&](vec2 p) {
            return std::min(std::min(sd_capsule(p, w.hip, k, 8, 6), sd_capsule(p, k, f, 6, 5)),
                            sd_capsule(p, f + vec2{-2, -2}, f + vec2{11, 0}, 4.5, 3.5));
        },
        1.0);
}

// Returns where the hand is.
vec2 draw_arm(canvas &c, const walker_pose &w, double swing) {
    vec2 sh = w.neck + vec2{-1, 6};
    vec2 el = sh + vec2{std::sin(swing), std::cos(swing)} * 22;
    vec2 ha = el + vec2{std::sin(swing + 0.5), std::cos(swing + 0.5)} * 20;
    fill_outlined(
        c,
        [&](vec2 p) { return std::min(sd_capsule(p, sh, el, 6, 5), sd_capsule(p, el, ha, 5, 4)); },
        1.0);
    return ha;
}

// Head with a beard, a nose and a hat.
void draw_head(canvas &c, vec2 head) {
    fill_outlined(
        c,
        [&](vec2 p) {
            return std::min(
                std::min(sd_circle(p, head, 10), sd_ellipse(p, head + vec2{4, 9}, 8, 7, 0.3)),
                sd_circle(p, head + vec2{10, 1}, 3.5));
        },
        1.0);
    fill_outlined(
        c,
        [&](vec2 p) {
            return std::min(sd_capsule(p, head + vec2{-15, -7}, head + vec2{17, -8}, 2.5),
                            sd_box(p, head + vec2{1, -15}, 10, 7, -0.04));
        },
        1.0);
    c.fill(
        [&](vec2 p) {
            return sd_box(p, head + vec2{1, -10}, 10.5, 1.3, -0.04);
        },
        0.0); // hat band
}

} // namespace

void draw_walker(canvas &c, double ph) {
    walker_pose w;
    w.g = ph * 4.0; // gait cycles
    w.gam = w.g * kTau;
    w.hip = vec2{150, kGround - 64 + 2.5 * std::cos(2 * w.gam)};
    w.neck = w.hip + vec2{9, -46};
    w.head = w.neck + vec2{5, -13};

    // The pavement: dashes sliding back as he walks (96 pixels per stride, dash every 24).
    double shift = frac(w.g) * 96.0;
    c.paint([&](vec2 p) { return std::fabs(p.y - (kGround + 6.5)) - 1.5; },
            [&](vec2 p) { return frac((p.x + shift) / 24.0) < 0.45 ? 1.0 : 0.0; });
    c.fill([&](vec2 p) { return sd_ellipse(p, vec2{w.hip.x + 4, kGround + 6}, 40, 4); }, 0.0);

    double swing = 0.55 * std::sin(w.gam);
    draw_arm(c, w, -swing);
    draw_leg(c, w, 0.5);
    draw_leg(c, w, 0.0);
    // Coat over the thighs: body and tails.
    std::vector<vec2> coat = {w.neck + vec2{-10, 0}, w.neck + vec2{10, 2}, w.hip + vec2{15, 22},
                              w.hip + vec2{-16 - 3 * std::sin(w.gam), 24}};
    fill_outlined(
        c, [&](vec2 p) { return sd_polygon(p, coat) - 3; }, 1.0);
    draw_head(c, w.head);
    // Front arm holding a cane that swings with him.
    vec2 hand = draw_arm(c, w, swing);
    vec2 tipc{hand.x + 10 + 18 * std::sin(w.gam + 0.4), kGround + 3};
    c.fill(
        [&](vec2 p) {
            return std::min(sd_capsule(p, hand, tipc, 2.2),
                            sd_capsule(p, hand, hand + vec2{-8, -5}, 2.5));
        },
        1.0);
}

} // namespace vis
