// Clip 1: a dancer in a spotlight, one loop of 35 steps.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vis {

namespace {

constexpr double kGround = 184;

// Spotlight: a pool of light on the floor with her shadow, and the rim of the beam above. Lit
// areas stay small: in the climax the block brightening lifts each cell of the frame by its
// mean brightness, and a wide lit beam would wash the whole picture out.
void draw_spotlight(canvas &c, double hip_x) {
    shade_all(c, [&](vec2 p) {
        double fl = len(vec2{(p.x - 160) / 92, (p.y - kGround) / 11});
        return 0.45 * (1.0 - smoothstep(0.75, 1.0, fl));
    });
    c.fill([&](vec2 p) { return sd_ellipse(p, vec2{hip_x, kGround + 1}, 34, 5); }, 0.0);
    // The beam's edges: two thin lines from the lamp's opening down to the pool.
    for (int side = -1; side <= 1; side += 2) {
        vec2 a{160 + side * 30.0, 62}, b{160 + side * 88.0, kGround - 6};
        c.fill([&](vec2 p) { return sd_capsule(p, a, b, 0.9); }, 0.8);
    }
}

// An arm or a leg from a through joint b to d, tapering from r1 to r2 and on.
void draw_limb(canvas &c, vec2 a, vec2 b, vec2 d, double r1, double r2) {
    fill_outlined(
        c,
        [&](vec2 p) {
            return std::min(sd_capsule(p, a, b, r1, r2), sd_capsule(p, b, d, r2, r2 * 0.85));
        },
        1.0);
}

// Torso, head and ponytail.
void draw_upper_body(canvas &c, vec2 hip, vec2 neck, vec2 head, double tilt, double th) {
    fill_outlined(
        c,
        [&](vec2 p) {
            return sd_capsule(p, hip + vec2{0, -12}, neck, 11, 13);
        },
        1.0);
    vec2 tail0 = head + rot(vec2{-8, -6}, tilt);
    vec2 tail1 = tail0 + rot(vec2{-14, 6}, 0.6 * std::sin(th - 0.8));
    vec2 tail2 = tail1 + rot(vec2{-12, 10}, 0.9 * std::sin(th - 1.4));
    c.fill(
        [&](vec2 p) {
            return std::min(sd_capsule(p, tail0, tail1, 5, 4), sd_capsule(p, tail1, tail2, 4, 2.5));
        },
        1.0);
    fill_outlined(
        c, [&](vec2 p) { return sd_capsule(p, neck, head, 4.5, 4.5); }, 1.0);
    fill_outlined(
        c, [&](vec2 p) { return sd_ellipse(p, head, 10, 12, tilt); }, 1.0);
}

} // namespace

void draw_dancer(canvas &c, double ph, rng &dust) {
    double th = ph * kTau;
    // The opening pose: a leap with arms and legs thrown wide, in full contrast with the
    // crouching loop, so that each restart of the clip on a stab reads as a hit. The loop swings
    // into it over its last two and a half steps of 35 and out of it over the first ones, so it
    // still closes without a jump.
    double leap = 1.0 - smoothstep(0.0, 2.5 / 35.0, std::min(ph, 1.0 - ph));
    vec2 hip{160 + 14 * std::sin(th), 132 + 3 * std::cos(2 * th) - 4 * leap}; // knees bent
    double tilt = 0.14 * std::sin(th);
    vec2 neck = hip + rot(vec2{0, -46}, tilt);
    vec2 head = neck + rot(vec2{0, -17}, tilt * 1.6);
    vec2 shL = neck + rot(vec2{-13, 5}, tilt), shR = neck + rot(vec2{13, 5}, tilt);
    draw_spotlight(c, hip.x);

    // Feet: one on the floor, the other lifted, in turn; in the leap both off the floor, wide.
    double up = std::sin(th);
    vec2 footR{hip.x + 20 + 6 * std::sin(th + 0.7) + 26 * leap,
               kGround - 2 - 20 * std::max(0.0, up) - 8 * leap};
    vec2 footL{hip.x - 20 + 6 * std::sin(th + 0.7) - 26 * leap,
               kGround - 2 - 20 * std::max(0.0, -up) - 8 * leap};
    vec2 hipL = hip + vec2{-8, 0}, hipR = hip + vec2{8, 0};
    vec2 kneeR = knee(hipR, footR, 33, 33, -1), kneeL = knee(hipL, footL, 33, 33, 1);

    // The arm that is behind, in half light; in the leap it is thrown up and out.
    double sL = mix(1.1 + 0.6 * std::sin(th + kPi), 1.8, leap),
           eL = mix(0.9 + 0.3 * std::sin(2 * th), 0.1, leap);
    vec2 elL = shL + vec2{-std::sin(sL), std::cos(sL)} * 23;
    vec2 haL = elL + vec2{-std::sin(sL + eL), std::cos(sL + eL)} * 21;
    draw_limb(c, shL, elL, haL, 5, 4);
    draw_limb(c, hipL, kneeL, footL, 7, 5);
    draw_limb(c, hipR, kneeR, footR, 7, 5);
    // Skirt flaring with the turn of the hips.
    double sw = 7 * std::sin(th + 0.5);
    std::vector<vec2> skirt = {hip + vec2{-12, -12}, hip + vec2{12, -12}, hip + vec2{33 + sw, 22},
                               hip + vec2{0 + sw, 26}, hip + vec2{-33 + sw, 22}};
    fill_outlined(
        c, [&](vec2 p) { return sd_polygon(p, skirt); }, 1.0);
    draw_upper_body(c, hip, neck, head, tilt, th);
    // The front arm, raised and waving.
    // The hand stays below row 56 (in the leap too): the timeline lays a line of text above it.
    double sR = mix(2.1 + 0.35 * std::sin(2 * th), 1.8, leap),
           eR = mix(0.3 + 0.35 * std::sin(2 * th + 1.0), 0.1, leap);
    vec2 elR = shR + vec2{std::sin(sR), std::cos(sR)} * 23;
    vec2 haR = elR + vec2{std::sin(sR + eR), std::cos(sR + eR)} * 21;
    draw_limb(c, shR, elR, haR, 5, 4);
    film_dust(c, dust, 2, 1.0);
}

} // namespace vis
