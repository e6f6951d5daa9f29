// Clip 3: a film reel spinning, a third of a turn in 20 steps.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>

namespace vis {

void draw_reel(canvas &c, double ph) {
    const vec2 C{122, 100};
    const double R = 80, tilt = -0.35, squash = 0.82;
    double spin = ph * kTau / 3.0; // three windows: a third of a turn repeats the picture
    // Film leaving the reel towards the lower right; it runs one picture (three sprocket holes)
    // per loop, so the loop closes.
    vec2 a = C + rot(vec2{0, R * 0.7}, tilt), b{360, 230};
    vec2 dir = (b - a) * (1.0 / len(b - a));
    vec2 nrm{-dir.y, dir.x};
    shade_all(c, [&](vec2 p) {
        vec2 d = p - a;
        double u = dot(d, dir), v = dot(d, nrm);
        if (u < 0 || std::fabs(v) > 17) return 0.0;
        double hole = frac(u / 12.0 - ph * 3.0);
        if (std::fabs(v) > 11) return (hole > 0.35 && hole < 0.75) ? 0.0 : 0.9;
        double fr = frac(u / 36.0 - ph);
        return fr < 0.08 ? 0.0 : 0.55;
    });
    // The reel, drawn in its own turned and squashed frame.
    c.paint(
        [&](vec2 p) {
            vec2 q = rot(p - C, -tilt);
            q.y /= squash;
            return len(q) - R;
        },
        [&](vec2 p) {
            vec2 q = rot(p - C, -tilt);
            q.y /= squash;
            double r = len(q);
            if (r > R - 4) return 1.0; // rim
            if (r < 9) return r < 4.5 ? 0.0 : 1.0;
            if (r < 17) return 0.95; // hub
            double ang = std::atan2(q.y, q.x) - spin;
            double w = frac(ang / (kTau / 3.0));
            bool window = r > 24 && r < R - 13 && w > 0.12 && w < 0.88;
            if (window) {
                // Wound film seen through the window: rings of dark and grey.
                if (r > 60) return 0.0;
                return frac(r / 5.0) < 0.5 ? 0.30 : 0.15;
            }
            double edge = std::min(std::fabs(w - 0.12), std::fabs(w - 0.88)) * r * kTau / 3.0;
            if (edge < 3.0 && r > 24 && r < R - 13) return 1.0;
            return 0.72 + 0.25 * (q.x - q.y) / (2 * R);
        });
}

} // namespace vis
