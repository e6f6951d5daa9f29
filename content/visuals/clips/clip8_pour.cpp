// Clip 8: a glass being filled from a bottle, a loop of 80 steps.
//
// The glass fills from empty to the brim while the bottle pours, the stream stops, and the
// picture cuts to the empty glass again. The cut is half-way through the steps, so the loop
// still closes smoothly where the player turns round.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vis {

namespace {

constexpr double kGlassX = 210, kBottom = 163, kTop = 68; // the glass
const vec2 kMouth{146, 28};                               // the bottle's mouth

double half_w(double y) {
    return 30 + 10 * (kBottom - y) / (kBottom - kTop);
}

// The beer at the given level: a solid lit body with dark bubbles, and a solid head of foam above
// a dark line. No grey anywhere: the timeline runs this clip under the feedback, which turns a
// dithered grey into moire around the caption.
void draw_beer(canvas &c, double ph, double level, double pour) {
    double th = ph * kTau;
    c.fill(
        [&](vec2 p) {
            double w = half_w(p.y) - 4;
            return std::max(std::max(std::fabs(p.x - kGlassX) - w, level - p.y),
                            p.y - (kBottom - 6));
        },
        1.0);
    // Bubbles rising through it, each a whole number of times per loop.
    rng r(0xb00b1e5u);
    for (int i = 0; i < 16; i++) {
        double x0 = r.range(-22, 22), speed = 1 + (i % 3), off = r.uniform();
        if (kBottom - 8 - level < 6) break; // too little beer for bubbles yet
        double y = kBottom - 8 - frac(ph * speed + off) * (kBottom - 8 - level);
        double x = kGlassX + x0 * half_w(y) / 40 + 2 * std::sin(th * speed * 2 + i);
        double rad = 1.6 + 0.8 * (i % 2);
        c.fill(
            [&](vec2 p) {
                return sd_circle(p, vec2{x, y}, rad);
            },
            0.0, x - 4, y - 4, x + 4, y + 4);
    }
    // Foam with a churning top edge.
    c.paint(
        [&](vec2 p) {
            double w = half_w(p.y) - 4;
            double topy = level - 4 - 8 * pour + 3 * std::sin(p.x * 0.31 + 2 * th) +
                          2 * std::sin(p.x * 0.17 - 3 * th);
            return std::max(std::max(std::fabs(p.x - kGlassX) - w, topy - p.y), p.y - (level + 3));
        },
        [&](vec2) { return 1.0; });
    // The line between the head and the beer.
    c.fill(
        [&](vec2 p) {
            double w = half_w(p.y) - 4;
            return std::max(std::fabs(p.x - kGlassX) - w, std::fabs(p.y - (level + 4)) - 1.2);
        },
        0.0);
}

// The glass (walls and a thick base), the table edge and the bottle at the upper left, tipped
// towards the glass.
void draw_glass_and_bottle(canvas &c) {
    std::vector<vec2> glass = {{kGlassX - 40, kTop},
                               {kGlassX + 40, kTop},
                               {kGlassX + 30, kBottom},
                               {kGlassX - 30, kBottom}};
    c.fill([&](vec2 p) { return std::fabs(sd_polygon(p, glass)) - 1.6; }, 1.0);
    c.fill([&](vec2 p) { return sd_box(p, vec2{kGlassX, kBottom - 3}, 30, 3); }, 1.0);
    c.fill(
        [&](vec2 p) {
            return sd_capsule(p, vec2{kGlassX - 33, kTop + 12}, vec2{kGlassX - 28, kBottom - 12},
                              1.2);
        },
        1.0);
    c.fill([&](vec2 p) { return sd_box(p, vec2{kGlassX, kBottom + 3.5}, 95, 1.5); }, 1.0);
    const vec2 mouth = kMouth;
    c.fill(
        [&](vec2 p) {
            return std::min(sd_capsule(p, mouth, vec2{112, 8}, 6, 7),
                            sd_capsule(p, vec2{100, 0}, vec2{30, -40}, 26));
        },
        1.0);
    c.fill(
        [&](vec2 p) {
            return std::min(sd_capsule(p, mouth + vec2{-3, -1}, vec2{112, 8}, 3, 4),
                            sd_capsule(p, vec2{100, 0}, vec2{30, -40}, 22));
        },
        0.0);
    c.fill(
        [&](vec2 p) {
            return sd_capsule(p, vec2{96, -8}, vec2{40, -42}, 2.5);
        },
        1.0); // highlight
}

// The stream: a falling curve with ripples running down it, 3 ripples per loop, landing on
// the foam at land, and the splashes there.
void draw_stream(canvas &c, double ph, vec2 land) {
    const vec2 mouth = kMouth;
    auto stream_pt = [&](double t) {
        return vec2{mouth.x + (land.x - mouth.x) * t, mouth.y + (land.y - mouth.y) * t * t};
    };
    for (int i = 0; i < 24; i++) {
        double t0 = i / 24.0, t1 = (i + 1) / 24.0;
        vec2 a = stream_pt(t0), b = stream_pt(t1);
        double arc = (t0 + t1) / 2;
        double v = frac(arc * 6 - ph * 3) < 0.22 ? 0.0 : 1.0;
        double rad = 3.2 - 1.0 * t0;
        c.fill([&](vec2 p) { return sd_capsule(p, a, b, rad); }, v, std::min(a.x, b.x) - 5,
               std::min(a.y, b.y) - 5, std::max(a.x, b.x) + 5, std::max(a.y, b.y) + 5);
    }
    for (int i = 0; i < 5; i++) {
        double t = frac(ph * 4 + i / 5.0);
        vec2 s = land + vec2{(i - 2) * 7.0 * t, -14 * std::sin(kPi * t)};
        c.fill([&](vec2 p) { return sd_circle(p, s, 1.8); }, 1.0, s.x - 3, s.y - 3, s.x + 3,
               s.y + 3);
    }
}

} // namespace

void draw_pour(canvas &c, double ph) {
    const double u = frac(ph + 0.5);              // 0 just after the cut, 1 just before
    const double pour = smoothstep(0.0, 0.86, u); // how far the filling has come
    const bool pouring = u < 0.88;
    const double empty = kBottom - 7, full = kTop + 18;
    const double level = empty + (full - empty) * pour;
    draw_beer(c, ph, level, pour);
    draw_glass_and_bottle(c);
    if (!pouring) return; // the glass is full: the stream has stopped
    draw_stream(c, ph, vec2{kGlassX - 8, level - 4 - 8 * pour});
}

} // namespace vis
