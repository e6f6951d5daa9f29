/*
 * Brush helpers: a centred, alpha-blended bitmap stamp; random dust blobs with an occasional hair,
 * drawn through the canvas's distance-field fill; and a two-bone joint solver.
 */
#include "content/visuals/clips/brush.h"

#include <algorithm>

namespace vis {

void stamp(canvas &c, const bitmap &b, double cx, double cy, double value) {
    // This puts the bitmap's centre at (cx, cy): width 9 at cx 100 gives x0 = lround(95.5) = 96,
    // covering columns 96..104.
    int x0 = int(std::lround(cx - b.w / 2.0)), y0 = int(std::lround(cy - b.h / 2.0));
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            int X = x0 + x, Y = y0 + y;
            if (X < 0 || Y < 0 || X >= kWidth || Y >= kHeight) continue;
            double a = b.at(x, y) / 255.0;
            c.at(X, Y) = c.at(X, Y) * (1.0 - a) + value * a;
        }
}

void film_dust(canvas &c, rng &r, int blobs, double value) {
    for (int i = 0; i < blobs; i++) {
        vec2 p{r.range(0, kWidth), r.range(0, kHeight)};
        double rad = r.range(1.4, 3.0);
        c.fill([&](vec2 q) { return sd_circle(q, p, rad); }, value, p.x - rad, p.y - rad, p.x + rad,
               p.y + rad);
    }
    if (r.uniform() < 0.3) { // a short hair
        vec2 a{r.range(20, 300), r.range(20, 180)};
        vec2 b = polar(a, r.range(0, kTau), r.range(8, 20));
        c.fill([&](vec2 q) { return sd_capsule(q, a, b, 1.1); }, value);
    }
}

vec2 knee(vec2 a, vec2 b, double l1, double l2, double side) {
    vec2 ab = b - a;
    // An out-of-reach b is pulled just inside l1 + l2, so the limb stretches nearly straight.
    double d = std::min(len(ab), l1 + l2 - 0.01);
    // t is the joint's distance along a->b: with l1 = l2 = 33 and d = 40, t = 20 and h = sqrt(689)
    // ≈ 26.2.
    double t = (l1 * l1 - l2 * l2 + d * d) / (2.0 * d);
    double h = std::sqrt(std::max(0.0, l1 * l1 - t * t));
    vec2 u = ab * (1.0 / len(ab));
    vec2 perp{-u.y, u.x};
    return a + u * t + perp * (h * side);
}

} // namespace vis
