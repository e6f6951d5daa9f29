// Clip 7: hand shadow of a bird on a lit wall, two wing beats in 80 steps.
//
// The timeline blurs this clip vertically, so it is drawn in solid black and white only; and it
// opens the show at a tenth of the normal speed, where the player cross-fades neighbouring
// frames: the wings move less than their own width from one frame to the next, so the blend
// reads as motion and not as a second, grey pair of wings.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>

namespace vis {

void draw_hands(canvas &c, double ph, rng &dust) {
    double th = ph * kTau;
    double flap = std::sin(2 * th);
    vec2 O{160, 132 - 3 * flap};
    // The lamp's pool of light: one solid fill whose edge breathes slowly, by at most a tenth of
    // a pixel from one frame to the next.
    double grow = 1.0 + 0.012 * std::sin(th);
    c.fill([&](vec2 p) { return sd_ellipse(p, vec2{160, 124}, 117 * grow, 67 * grow); }, 1.0);
    auto dark = [&](auto sdf) { c.fill(sdf, 0.0); };
    // Forearms crossing at the wrists.
    dark([&](vec2 p) { return sd_capsule(p, vec2{128, 215}, O + vec2{6, 8}, 13, 10); });
    dark([&](vec2 p) { return sd_capsule(p, vec2{192, 215}, O + vec2{-6, 8}, 13, 10); });
    dark([&](vec2 p) { return sd_ellipse(p, O + vec2{-11, -2}, 19, 13, -0.3); });
    dark([&](vec2 p) { return sd_ellipse(p, O + vec2{11, -2}, 19, 13, 0.3); });
    // Thumbs hooked together make the neck and the head with its beak, which turns a little.
    vec2 head = O + vec2{6 + 2 * std::sin(th), -38};
    dark([&](vec2 p) { return sd_capsule(p, O + vec2{0, -8}, head, 7, 5.5); });
    dark([&](vec2 p) { return sd_ellipse(p, head, 9, 7, -0.2); });
    dark([&](vec2 p) {
        return sd_polygon(p, {head + vec2{6, -4}, head + vec2{21, 0}, head + vec2{6, 3}});
    });
    // Fingers spread as wings, beating; the tips trail behind the beat.
    for (int side = -1; side <= 1; side += 2) {
        vec2 root = O + vec2{side * 22.0, -6};
        for (int k = 0; k < 4; k++) {
            double a = 0.05 + 0.3 * k - 0.5 * flap; // below the horizon, raised by the beat
            vec2 d1{side * std::cos(a), std::sin(a)};
            double a2 = a - 0.25 * std::sin(2 * th - 0.5);
            vec2 d2{side * std::cos(a2), std::sin(a2)};
            vec2 m = root + d1 * (30 - 3 * k), e = m + d2 * (20 - 2 * k);
            dark([&](vec2 p) {
                return std::min(sd_capsule(p, root, m, 5.5, 4.5), sd_capsule(p, m, e, 4.5, 3));
            });
        }
    }
    film_dust(c, dust, 3, 0.0);
}

} // namespace vis
