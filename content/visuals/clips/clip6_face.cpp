// Clip 6: a woman's face in profile, smoking in the wind, 80 steps.
//
// She lifts her chin and lowers it again, blinks twice, parts her lips to let out smoke, the
// cigarette's smoke streams up from its tip, and the wind blows through her hair. The caption
// is laid at column 181 and rows 117 to 143, right of her chin, so the cigarette and the smoke
// keep to the left of column 181 at those rows.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vis {

namespace {

// Her head nods about a pivot at the neck: at() places a point drawn upright.
struct head_pose {
    double th, nod;
    vec2 at(double x, double y) const {
        const vec2 pivot{115, 160};
        return pivot + rot(vec2{x - 20, y} - pivot, nod);
    }
};

// Long hair behind the head: strands waving back to the left.
void draw_loose_hair(canvas &c, const head_pose &h) {
    const double th = h.th;
    for (int i = 0; i < 16; i++) {
        double u = i / 15.0;
        vec2 start = h.at(150 - 55 * u, 34 + 110 * u * u);
        vec2 prev = start;
        for (int j = 1; j <= 8; j++) {
            double gust = 1.0 + 0.6 * std::sin(th - 1.0);
            double wave = gust * (6 * std::sin(th * 3 + j * 0.8 + i * 0.5) + 3 * std::sin(th + i));
            vec2 next = start + vec2{-j * 9.0 - 4 * u * j, j * (5.0 + 4 * u) + wave};
            double r = 3.6 - 0.22 * j;
            c.fill([&](vec2 p) { return sd_capsule(p, prev, next, r + 1.5); }, 0.0);
            c.fill([&](vec2 p) { return sd_capsule(p, prev, next, r); }, 1.0);
            prev = next;
        }
    }
}

// The profile lit from the front, and the hair falling over the back of the head.
void draw_profile(canvas &c, const head_pose &h) {
    auto P = [&](double x, double y) { return h.at(x, y); };
    std::vector<vec2> face = {P(150, 33),  P(165, 44),  P(172, 61),  P(173, 77),  P(169, 86),
                              P(174, 97),  P(184, 111), P(185, 114), P(176, 116), P(174, 119),
                              P(178, 124), P(173, 129), P(177, 133), P(171, 139), P(172, 146),
                              P(166, 154), P(150, 158), P(148, 176), P(146, 200), P(100, 200),
                              P(102, 160), P(92, 120),  P(96, 72),   P(112, 44),  P(133, 33)};
    vec2 light = P(190, 60);
    c.paint([&](vec2 p) { return sd_polygon(p, face); },
            [&](vec2 p) { return 1.05 - 0.006 * std::max(0.0, len(p - light) - 60); });
    std::vector<vec2> cap = {P(150, 30),  P(166, 42), P(150, 46), P(125, 62), P(112, 110),
                             P(104, 160), P(90, 150), P(92, 70),  P(115, 36)};
    // Drawn as strands combed down and back, moving with the loose hair.
    paint_outlined(
        c, [&](vec2 p) { return sd_polygon(p, cap); },
        [&](vec2 p) {
            double across = p.x * 0.87 + p.y * 0.5, along = -p.x * 0.5 + p.y * 0.87;
            return frac(across / 6.0 + 0.25 * std::sin(along * 0.06 + 2 * h.th)) < 0.6 ? 1.0 : 0.1;
        });
}

// The cigarette in the corner of her mouth, and its smoke: a ribbon rising from the tip in
// front of her face and up past her brow, its kinks running up twice per loop; ringed in
// black where it crosses her.
void draw_cigarette(canvas &c, const head_pose &h) {
    vec2 lip = h.at(170, 130), tip = h.at(193, 138);
    fill_outlined(
        c, [&](vec2 p) { return sd_capsule(p, lip, tip, 2.6); }, 1.0, 1.8);
    c.fill([&](vec2 p) { return sd_capsule(p, tip + (lip - tip) * 0.12, tip, 1.2); }, 0.0); // ash
    std::vector<std::pair<vec2, vec2>> wisps;
    vec2 prev = tip + vec2{1, -3};
    for (int j = 1; j <= 24; j++) {
        double rise = j * 5.0;
        double sway = (1.0 + 0.12 * rise) * std::sin(rise * 0.08 - 2 * h.th);
        vec2 next = tip + vec2{1 + 0.12 * rise + sway, -3 - rise};
        if (j % 5 != 0) wisps.push_back({prev, next}); // the ribbon breaks up into wisps
        prev = next;
    }
    auto smoke = [&](vec2 p) {
        double d = 1e9;
        for (auto &w : wisps) d = std::min(d, sd_capsule(p, w.first, w.second, 1.6));
        return d;
    };
    fill_outlined(c, smoke, 1.0, 1.5);
}

} // namespace

void draw_face(canvas &c, double ph, rng &dust) {
    double th = ph * kTau;
    const head_pose h{th, 0.07 * std::sin(th) + 0.02 * std::sin(2 * th + 0.5)};
    const double nod = h.nod;
    auto P = [&](double x, double y) { return h.at(x, y); };
    draw_loose_hair(c, h);
    draw_profile(c, h);
    // Eye: open most of the time, closed briefly twice per loop.
    double open = 1.0 - std::exp(-std::pow((ph - 0.32) / 0.025, 2.0)) -
                  std::exp(-std::pow((ph - 0.78) / 0.025, 2.0));
    vec2 eye = P(160, 92);
    c.fill([&](vec2 p) { return sd_ellipse(p, eye, 6.5, 1.0 + 3.0 * open, nod - 0.1); }, 0.0);
    c.fill(
        [&](vec2 p) {
            return sd_capsule(p, eye + vec2{-6, -3.5 * open - 1}, eye + vec2{6, -3.5 * open - 2},
                              1.2);
        },
        0.0);
    c.fill([&](vec2 p) { return sd_capsule(p, P(151, 80), P(166, 79), 1.5); }, 0.0); // brow
    // Lips: parted while she lets the smoke out, a third of the way round the loop.
    double part = std::exp(-std::pow((ph - 0.6) / 0.07, 2.0));
    c.fill([&](vec2 p) { return sd_capsule(p, P(166, 127), P(176, 128), 1.0); }, 0.0);
    c.fill([&](vec2 p) { return sd_ellipse(p, P(172, 128), 4.5, 0.2 + 3.2 * part, nod); }, 0.0);
    draw_cigarette(c, h);
    // The smoke she lets out: a puff leaving her lips and rising as it fades.
    if (part > 0.05) {
        vec2 puff = P(178, 122) + vec2{2 - 6 * part, -26 * (1.0 - part)};
        double rad = 2.0 + 4.0 * (1.0 - part);
        c.fill([&](vec2 p) { return std::fabs(sd_circle(p, puff, rad)) - 1.1; }, 1.0);
    }
    film_dust(c, dust, 2, 1.0);
}

} // namespace vis
