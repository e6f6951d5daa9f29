// Clip 9: a hand beckoning with its index finger, twice in 80 steps.
//
// Drawn in solid white with dark lines only, since the timeline blurs it vertically: the folded
// fingers with their knuckles, the thumb lying over them, the nails and the creases.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>

namespace vis {

namespace {

// The hand is laid out at 1 / kScale of its size, then enlarged about the wrist's edge.
constexpr double kScale = 1.45;
const vec2 kAnchor{320, 128};

template <class Sdf> auto big(Sdf sdf) {
    return [=](vec2 p) { return kScale * sdf(kAnchor + (p - kAnchor) * (1.0 / kScale)); };
}
// A white part ringed by a dark gap, and a dark line.
template <class Sdf> void solid(canvas &c, Sdf sdf, double gap) {
    paint_outlined(
        c, big(sdf), [](vec2) { return 1.0; }, gap);
}
template <class Sdf> void line(canvas &c, Sdf sdf) {
    c.fill(big(sdf), 0.0);
}

// The knuckles of the folded fingers: a row of bumps along the front of the hand, then the
// fingers tucked under the palm, each with the crease of its middle joint.
void draw_folded_fingers(canvas &c) {
    for (int k = 0; k < 3; k++) {
        vec2 a{192.0 + 9 * k, 128.0 + 2 * k}, b = a + vec2{-12, 9}, d = b + vec2{9, 8};
        solid(
            c,
            [=](vec2 p) {
                return std::min(std::min(sd_capsule(p, a, b, 6.5, 6), sd_capsule(p, b, d, 6, 5)),
                                sd_circle(p, a + vec2{-1, -3}, 7.5));
            },
            2.2);
        vec2 n = vec2{9, 8} * (1.0 / len(vec2{9, 8}));
        line(c, [=](vec2 p) {
            return sd_capsule(p, b + n * 1.5 + vec2{-2, 2}, b + n * 1.5 + vec2{3, -3}, 0.75);
        });
        // The nail showing at the tip.
        line(c, [=](vec2 p) {
            return std::fabs(sd_ellipse(p, d + vec2{-1.5, -0.5}, 3.6, 2.4, 0.7)) - 0.6;
        });
    }
}

// Index finger: three joints bending up and back, with creases and a nail on its back.
void draw_index(canvas &c, double curl) {
    vec2 k0{182, 117};
    double a1 = kPi + 0.95 * curl, a2 = a1 + 1.15 * curl, a3 = a2 + 0.95 * curl;
    vec2 p1 = k0 + vec2{std::cos(a1), std::sin(a1)} * 23;
    vec2 p2 = p1 + vec2{std::cos(a2), std::sin(a2)} * 15;
    vec2 p3 = p2 + vec2{std::cos(a3), std::sin(a3)} * 11;
    solid(
        c,
        [=](vec2 p) {
            return std::min(
                std::min(sd_capsule(p, k0, p1, 7, 6.2), sd_capsule(p, p1, p2, 6.2, 5.6)),
                sd_capsule(p, p2, p3, 5.6, 5.0));
        },
        3.0);
    // The finger's underside is on the side the curl turns to; the nail sits on its back.
    vec2 u2{std::cos(a2 + kPi / 2), std::sin(a2 + kPi / 2)},
        u3{std::cos(a3 + kPi / 2), std::sin(a3 + kPi / 2)};
    line(c, [=](vec2 p) { return sd_capsule(p, p1 + u2 * 2.0, p1 + u2 * 5.5, 0.75); });
    line(c, [=](vec2 p) { return sd_capsule(p, p2 + u3 * 1.5, p2 + u3 * 5.0, 0.75); });
    vec2 along{std::cos(a3), std::sin(a3)};
    vec2 nail = p2 + along * 7.5 - u3 * 2.2;
    line(c, [=](vec2 p) { return std::fabs(sd_ellipse(p, nail, 4.2, 2.4, a3)) - 0.6; });
}

} // namespace

void draw_finger(canvas &c, double ph) {
    double th = ph * kTau * 2.0;
    double curl = 0.5 - 0.5 * std::cos(th);
    // Wrist and the back of the hand.
    solid(
        c,
        [](vec2 p) {
            return std::min(sd_capsule(p, vec2{335, 150}, vec2{240, 127}, 18, 15),
                            sd_ellipse(p, vec2{210, 121}, 31, 16, -0.1));
        },
        3.0);
    draw_folded_fingers(c);
    // The thumb lying along the top, with its joint and its nail.
    vec2 t0{226, 110}, t1{200, 99}, t2{183, 102};
    solid(
        c,
        [=](vec2 p) {
            return std::min(sd_capsule(p, t0, t1, 8.5, 7), sd_capsule(p, t1, t2, 7, 6));
        },
        2.5);
    line(c, [=](vec2 p) { return sd_capsule(p, t1 + vec2{1, -5}, t1 + vec2{-1, 5}, 0.75); });
    line(c, [=](vec2 p) {
        return std::fabs(sd_ellipse(p, t2 + vec2{3.5, -2.5}, 5, 2.6, 0.15)) - 0.6;
    });
    draw_index(c, curl);
}

} // namespace vis
