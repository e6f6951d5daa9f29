// Clip 4: a hex nut turning in light above a chequered floor, 45 steps.
#include "content/visuals/clips/brush.h"
#include "content/visuals/clips/clips.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vis {

namespace {

struct nut_scene {
    double yaw, tip, spin;
    double sdf(vec3 p) const {
        vec3 q = rot_z(rot_x(rot_y(p, yaw), tip), spin);
        // Hexagonal prism of circumradius 1 and half thickness 0.42, chamfered by a sphere,
        // with a round hole through it.
        const double k0 = -0.8660254, k1 = 0.5, k2 = 0.57735;
        double x = std::fabs(q.x), y = std::fabs(q.y), z = std::fabs(q.z);
        double d0 = 2.0 * std::min(k0 * x + k1 * y, 0.0);
        x -= d0 * k0;
        y -= d0 * k1;
        double cx = std::max(-k2 * 0.866, std::min(k2 * 0.866, x));
        double dxy =
            std::sqrt((x - cx) * (x - cx) + (y - 0.866) * (y - 0.866)) * (y - 0.866 < 0 ? -1 : 1);
        double dz = z - 0.42;
        double prism =
            std::min(std::max(dxy, dz), 0.0) + len(vec3{std::max(dxy, 0.0), std::max(dz, 0.0), 0});
        double ball = len(q) - 1.18;
        double hole = 0.45 - std::sqrt(q.x * q.x + q.y * q.y);
        return std::max(std::max(prism, ball), hole);
    }
    vec3 normal(vec3 p) const {
        const double e = 1e-4;
        return norm(vec3{sdf(p + vec3{e, 0, 0}) - sdf(p - vec3{e, 0, 0}),
                         sdf(p + vec3{0, e, 0}) - sdf(p - vec3{0, e, 0}),
                         sdf(p + vec3{0, 0, e}) - sdf(p - vec3{0, 0, e})});
    }
    // Distance along the ray to the surface, or -1. The nut lies inside a sphere of radius 1.2.
    double march(vec3 o, vec3 d) const {
        double b = dot(o, d), cc = dot(o, o) - 1.44, disc = b * b - cc;
        if (disc < 0) return -1;
        double t = std::max(0.0, -b - std::sqrt(disc)), t1 = -b + std::sqrt(disc);
        for (int i = 0; i < 120 && t < t1; i++) {
            double h = sdf(o + d * t);
            if (h < 1e-4) return t;
            t += h * 0.9;
        }
        return -1;
    }
};

} // namespace

void draw_nut(canvas &c, double ph) {
    // The nut turns a third of a turn round its own axis per loop (the hexagon looks the same
    // every sixth of a turn, so the loop closes) while it rocks from side to side and nods,
    // never further than about 55 degrees from facing us, so the hole always shows. The timeline
    // also plays it at a tenth of the speed, where neighbouring frames are cross-faded: the
    // motion is kept small from one frame to the next.
    double th = ph * kTau;
    nut_scene s{0.75 * std::cos(th), 0.45 + 0.2 * std::cos(2 * th), th / 3.0};
    const vec3 eye{0, 0.35, -4.2};
    const vec3 light = norm(vec3{-0.45, 0.6, -0.9});
    const double floor_y = -1.3;
    // First the surface normal seen at every pixel (or none), then the shading: each flat face
    // takes its tone from the light, and a dark line is drawn wherever the normal turns by more
    // than about 14 degrees over two pixels, so the faces, chamfers and the hole are outlined.
    std::vector<vec3> nrm(kWidth * kHeight, vec3{0, 0, 0});
    std::vector<double> value(kWidth * kHeight, 0.0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            vec3 d = norm(vec3{(x + 0.5 - 160) / 230.0, -(y + 0.5 - 100) / 230.0 - 0.02, 1.0});
            double t = s.march(eye, d);
            double &v = value[y * kWidth + x];
            if (t > 0) {
                vec3 h = eye + d * t, n = s.normal(h);
                nrm[y * kWidth + x] = n;
                double lam = std::max(0.0, dot(n, light));
                vec3 half = norm(light - d);
                double specular = std::pow(std::max(0.0, dot(n, half)), 40.0);
                v = 0.1 + 0.85 * lam + 0.6 * specular;
                continue;
            }
            if (d.y >= 0) continue;
            double tf = (floor_y - eye.y) / d.y;
            vec3 f = eye + d * tf;
            bool chk = (int(std::floor(f.x * 1.5)) + int(std::floor(f.z * 1.5))) & 1;
            v = chk ? 0.42 : 0.16;
            v *= 1.0 - smoothstep(3.0, 9.0, tf);                 // fade into the distance
            if (s.march(f + light * 0.01, light) > 0) v *= 0.25; // shadow of the nut
        }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const vec3 n = nrm[y * kWidth + x];
            bool edge = false;
            if (dot(n, n) > 0.5)
                for (int k = 0; k < 4 && !edge; k++) { // both sides: a line about 3 pixels wide
                    int X = x + 2 * ((k == 0) - (k == 1)), Y = y + 2 * ((k == 2) - (k == 3));
                    if (X < 0 || Y < 0 || X >= kWidth || Y >= kHeight) continue;
                    const vec3 m = nrm[Y * kWidth + X];
                    edge = dot(m, m) > 0.5 && dot(n, m) < 0.97;
                }
            c.at(x, y) = edge ? 0.0 : value[y * kWidth + x];
        }
}

} // namespace vis
