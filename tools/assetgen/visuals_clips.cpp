// The ten one-bit clips. Each is drawn as a grey picture (2D shapes, or a raymarched solid for
// the turning nut), then dithered to one bit with dots of at least 2 x 2 pixels.
//
// Most clips are seamless loops: the video player shows frames 0, 2, 4, ... and then the odd
// frames backwards, so frame k holds step cycle_step(k, n) of the loop and the clip runs
// round without a jump. The clips added onto the tunnel (2, 3, 5, 8, 9) keep a dark ground
// around the subject so the tunnel shows through.
#include "visual_font.h"
#include "visual_parts.h"
#include "visual_raster.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace vis {

const ClipInfo kClips[10] = {
    {"clip0_countdown.raw", 63}, {"clip1_dancer.raw", 35}, {"clip2_match.raw", 10},
    {"clip3_reel.raw", 20},      {"clip4_nut.raw", 45},    {"clip5_walker.raw", 80},
    {"clip6_face.raw", 80},      {"clip7_hands.raw", 80},  {"clip8_pour.raw", 80},
    {"clip9_finger.raw", 80},
};

namespace {

constexpr double kTau = 2.0 * kPi;

double frac(double v) {
    return v - std::floor(v);
}

// A full-canvas painter for pictures computed per pixel.
template <class Shade> void shade_all(Canvas &c, Shade f) {
    c.paint([](V2) { return -1.0; }, f);
}

// Paints a shape with a dark border of w pixels around it first, so that overlapping lit parts
// stay apart.
template <class Sdf> void fill_outlined(Canvas &c, Sdf sdf, double value, double w = 2.0) {
    c.fill([&](V2 p) { return sdf(p) - w; }, 0.0);
    c.fill(sdf, value);
}
template <class Sdf, class Shade>
void paint_outlined(Canvas &c, Sdf sdf, Shade shade, double w = 2.0) {
    c.fill([&](V2 p) { return sdf(p) - w; }, 0.0);
    c.paint(sdf, shade);
}

// Draws a coverage bitmap centred at (cx, cy) with the given grey value.
void stamp(Canvas &c, const Bitmap &b, double cx, double cy, double value) {
    int x0 = int(std::lround(cx - b.w / 2.0)), y0 = int(std::lround(cy - b.h / 2.0));
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            int X = x0 + x, Y = y0 + y;
            if (X < 0 || Y < 0 || X >= kWidth || Y >= kHeight) continue;
            double a = b.at(x, y) / 255.0;
            c.at(X, Y) = c.at(X, Y) * (1.0 - a) + value * a;
        }
}

// Dust and hair on the film: a few blobs per frame, different on every frame.
void film_dust(Canvas &c, Rng &r, int blobs, double value) {
    for (int i = 0; i < blobs; i++) {
        V2 p{r.range(0, kWidth), r.range(0, kHeight)};
        double rad = r.range(1.4, 3.0);
        c.fill([&](V2 q) { return sd_circle(q, p, rad); }, value, p.x - rad, p.y - rad, p.x + rad,
               p.y + rad);
    }
    if (r.uniform() < 0.3) { // a short hair
        V2 a{r.range(20, 300), r.range(20, 180)};
        V2 b = polar(a, r.range(0, kTau), r.range(8, 20));
        c.fill([&](V2 q) { return sd_capsule(q, a, b, 1.1); }, value);
    }
}

// Two-bone reach: the joint between a and b at lengths l1, l2, bent towards side (+1 or -1:
// the side of the line a->b, positive = to the right of the direction of travel).
V2 knee(V2 a, V2 b, double l1, double l2, double side) {
    V2 ab = b - a;
    double d = std::min(len(ab), l1 + l2 - 0.01);
    double t = (l1 * l1 - l2 * l2 + d * d) / (2.0 * d);
    double h = std::sqrt(std::max(0.0, l1 * l1 - t * t));
    V2 u = ab * (1.0 / len(ab));
    V2 perp{-u.y, u.x};
    return a + u * t + perp * (h * side);
}

// ---- clip 0: film countdown leader, 7 counts (8 down to 2) of 9 steps each -----------------
// The leader sits in the lower part of the frame: the timeline lays a line of text over the top
// band (rows 20 to 58), and the text is ORed on, so that band stays black in every frame.

constexpr double kLeaderTop = 66; // first row the leader may light

void draw_countdown(Canvas &c, double ph, const std::vector<Bitmap> &digits, Rng &dust) {
    // Centres on pixel corners, so the straight lines of odd width fall on whole pixels.
    const V2 C{160.5, 134.5};
    const double R = 62;
    int count = std::min(6, int(ph * 7));
    double s = ph * 7 - count;
    double sweep = s * kTau;
    shade_all(c, [&](V2 p) {
        V2 d = p - C;
        double r = len(d);
        if (r > R) return 0.0;
        double ang = std::atan2(d.y, d.x) + kPi / 2;
        if (ang < 0) ang += kTau;
        return ang < sweep ? 0.38 : 0.1;
    });
    auto ring = [&](double r, double w) {
        c.fill([&](V2 p) { return std::fabs(len(p - C) - r) - w / 2; }, 1.0);
    };
    ring(R, 4.0);
    ring(R - 12, 3.0);
    // The cross hairs: across the whole width below the band, and up and down inside the ring.
    c.fill([&](V2 p) { return std::fabs(p.y - C.y) - 1.5; }, 1.0);
    c.fill([&](V2 p) { return sd_box(p, C, 1.5, R); }, 1.0);
    // The frame line of the leader's picture, below the band.
    c.fill(
        [&](V2 p) {
            double outer = sd_box(p, V2{160.5, 136.5}, 150, 58);
            return std::max(std::fabs(outer) - 1.5, kLeaderTop + 10 - p.y);
        },
        1.0);
    V2 hand = polar(C, sweep - kPi / 2, R);
    c.fill([&](V2 p) { return sd_capsule(p, C, hand, 2.0); }, 1.0);
    // The count, ringed in black so it stands out of the sweep.
    const Bitmap &b = digits[count];
    for (int dy = -3; dy <= 3; dy += 3)
        for (int dx = -3; dx <= 3; dx += 3) stamp(c, b, C.x + dx, C.y + dy, 0.0);
    stamp(c, b, C.x, C.y, 1.0);
    // Dust only on the lower part; then the band is cleared whatever fell on it.
    film_dust(c, dust, 3, 1.0);
    film_dust(c, dust, 2, 0.0);
    c.fill([&](V2 p) { return p.y - kLeaderTop; }, 0.0);
}

// ---- clip 1: a dancer in a spotlight, one loop of 35 steps ---------------------------------

void draw_dancer(Canvas &c, double ph, Rng &dust) {
    double th = ph * kTau;
    V2 hip{160 + 14 * std::sin(th), 132 + 3 * std::cos(2 * th)}; // knees bent
    double tilt = 0.14 * std::sin(th);
    V2 neck = hip + rot(V2{0, -46}, tilt);
    V2 head = neck + rot(V2{0, -17}, tilt * 1.6);
    V2 shL = neck + rot(V2{-13, 5}, tilt), shR = neck + rot(V2{13, 5}, tilt);
    const double ground = 184;

    // Spotlight: a faint beam from above and a pool of light on the floor.
    shade_all(c, [&](V2 p) {
        double beam = 0.0;
        double half = 35 + (p.y / ground) * 75;
        if (std::fabs(p.x - 160) < half && p.y < ground) beam = 0.11 * smoothstep(35, 90, p.y);
        double fl = len(V2{(p.x - 160) / 100, (p.y - ground) / 14});
        double pool = 0.38 * (1.0 - smoothstep(0.7, 1.0, fl));
        return std::max(beam, pool);
    });
    c.fill([&](V2 p) { return sd_ellipse(p, V2{hip.x, ground + 1}, 34, 5); }, 0.0);

    // Feet: one on the floor, the other lifted, in turn.
    double up = std::sin(th);
    V2 footR{hip.x + 20 + 6 * std::sin(th + 0.7), ground - 2 - 20 * std::max(0.0, up)};
    V2 footL{hip.x - 20 + 6 * std::sin(th + 0.7), ground - 2 - 20 * std::max(0.0, -up)};
    V2 hipL = hip + V2{-8, 0}, hipR = hip + V2{8, 0};
    V2 kneeR = knee(hipR, footR, 33, 33, -1), kneeL = knee(hipL, footL, 33, 33, 1);

    auto limb = [&](V2 a, V2 b, V2 d, double r1, double r2, double v) {
        fill_outlined(
            c,
            [&](V2 p) {
                return std::min(sd_capsule(p, a, b, r1, r2), sd_capsule(p, b, d, r2, r2 * 0.85));
            },
            v);
    };
    // The arm that is behind, in half light.
    double sL = 1.1 + 0.6 * std::sin(th + kPi), eL = 0.9 + 0.3 * std::sin(2 * th);
    V2 elL = shL + V2{-std::sin(sL), std::cos(sL)} * 23;
    V2 haL = elL + V2{-std::sin(sL + eL), std::cos(sL + eL)} * 21;
    limb(shL, elL, haL, 5, 4, 1.0);
    limb(hipL, kneeL, footL, 7, 5, 1.0);
    limb(hipR, kneeR, footR, 7, 5, 1.0);
    // Skirt flaring with the turn of the hips.
    double sw = 7 * std::sin(th + 0.5);
    std::vector<V2> skirt = {hip + V2{-12, -12}, hip + V2{12, -12}, hip + V2{33 + sw, 22},
                             hip + V2{0 + sw, 26}, hip + V2{-33 + sw, 22}};
    fill_outlined(
        c, [&](V2 p) { return sd_polygon(p, skirt); }, 1.0);
    // Torso, head and ponytail.
    fill_outlined(
        c,
        [&](V2 p) {
            return sd_capsule(p, hip + V2{0, -12}, neck, 11, 13);
        },
        1.0);
    V2 tail0 = head + rot(V2{-8, -6}, tilt);
    V2 tail1 = tail0 + rot(V2{-14, 6}, 0.6 * std::sin(th - 0.8));
    V2 tail2 = tail1 + rot(V2{-12, 10}, 0.9 * std::sin(th - 1.4));
    c.fill(
        [&](V2 p) {
            return std::min(sd_capsule(p, tail0, tail1, 5, 4), sd_capsule(p, tail1, tail2, 4, 2.5));
        },
        1.0);
    fill_outlined(
        c, [&](V2 p) { return sd_capsule(p, neck, head, 4.5, 4.5); }, 1.0);
    fill_outlined(
        c, [&](V2 p) { return sd_ellipse(p, head, 10, 12, tilt); }, 1.0);
    // The front arm, raised and waving.
    // The hand stays below row 56: the timeline lays a line of text above it.
    double sR = 2.1 + 0.35 * std::sin(2 * th), eR = 0.3 + 0.35 * std::sin(2 * th + 1.0);
    V2 elR = shR + V2{std::sin(sR), std::cos(sR)} * 23;
    V2 haR = elR + V2{std::sin(sR + eR), std::cos(sR + eR)} * 21;
    limb(shR, elR, haR, 5, 4, 1.0);
    film_dust(c, dust, 2, 1.0);
}

// ---- clip 2: a struck match burning, a flicker loop of 10 steps ----------------------------

void draw_match(Canvas &c, double ph) {
    double th = ph * kTau;
    const V2 head{159, 140};
    // The glow around the flame.
    shade_all(c, [&](V2 p) {
        double d = len(p - V2{159, 100}) / 85.0;
        return d < 1.0 ? 0.42 * (1.0 - d) * (1.0 - d) : 0.0;
    });
    // Flame: a tapering tongue that sways, with a dark core above the head.
    V2 base{159, 124};
    V2 tip{159 + 7 * std::sin(th) + 3 * std::sin(2 * th + 1.0), 38 + 7 * std::sin(3 * th)};
    double w = 22 + 3 * std::sin(2 * th);
    auto wobble = [&](V2 p) {
        double k = clamp01((base.y - p.y) / (base.y - tip.y));
        return V2{p.x - 5 * k * std::sin(p.y * 0.09 + 2 * th), p.y};
    };
    c.fill([&](V2 p) { return sd_capsule(wobble(p), base, tip, w, 1.5); }, 1.0);
    c.fill(
        [&](V2 p) {
            return sd_capsule(wobble(p), base + V2{0, 4}, base + V2{0, -26}, 9, 3);
        },
        0.0);
    // The stick, drawn over the flame's foot: solid wood with its shaded edge, charred just below
    // the head.
    const V2 foot{178, 215};
    fill_outlined(
        c, [&](V2 p) { return sd_capsule(p, foot, head, 5.5); }, 1.0, 1.5);
    c.fill([&](V2 p) { return sd_capsule(p, foot + V2{4, 0}, head + V2{3.5, 16}, 0.7); }, 0.0);
    c.fill([&](V2 p) { return sd_capsule(p, head, head + V2{1.5, 15}, 5.2); }, 0.0);
    c.fill([&](V2 p) { return sd_capsule(p, head + V2{3.5, 10}, head + V2{3.8, 13}, 1.0); }, 1.0);
    // The head: a round bulb, charred black, its rim lit by the flame, with embers glowing.
    fill_outlined(
        c,
        [&](V2 p) {
            return sd_ellipse(p, head + V2{0, -1}, 10, 12);
        },
        1.0, 1.5);
    c.fill([&](V2 p) { return sd_ellipse(p, head + V2{0.5, 0}, 7.5, 9.5); }, 0.0);
    for (int i = 0; i < 3; i++) {
        V2 e = head + V2{-3.0 + 3 * i, 3.0 - 2 * i} + V2{std::sin(th + i), std::cos(2 * th + i)};
        c.fill([&](V2 p) { return sd_circle(p, e, 1.6); }, 1.0);
    }
    // Sparks rising from the head, each on its own path.
    for (int i = 0; i < 6; i++) {
        double t = frac(ph * (i % 2 + 1) + i / 6.0);
        double vx = (i - 2.5) * 9;
        V2 s{head.x + vx * t * 1.6, head.y - 10 - 120 * t + 40 * t * t};
        c.fill([&](V2 p) { return sd_circle(p, s, 1.8 * (1 - t) + 1.0); }, 1.0);
    }
}

// ---- clip 3: a film reel spinning, a third of a turn in 20 steps ---------------------------

void draw_reel(Canvas &c, double ph) {
    const V2 C{122, 100};
    const double R = 80, tilt = -0.35, squash = 0.82;
    double spin = ph * kTau / 3.0; // three windows: a third of a turn repeats the picture
    // Film leaving the reel towards the lower right; it runs one picture (three sprocket holes)
    // per loop, so the loop closes.
    V2 a = C + rot(V2{0, R * 0.7}, tilt), b{360, 230};
    V2 dir = (b - a) * (1.0 / len(b - a));
    V2 nrm{-dir.y, dir.x};
    shade_all(c, [&](V2 p) {
        V2 d = p - a;
        double u = dot(d, dir), v = dot(d, nrm);
        if (u < 0 || std::fabs(v) > 17) return 0.0;
        double hole = frac(u / 12.0 - ph * 3.0);
        if (std::fabs(v) > 11) return (hole > 0.35 && hole < 0.75) ? 0.0 : 0.9;
        double fr = frac(u / 36.0 - ph);
        return fr < 0.08 ? 0.0 : 0.55;
    });
    // The reel, drawn in its own turned and squashed frame.
    c.paint(
        [&](V2 p) {
            V2 q = rot(p - C, -tilt);
            q.y /= squash;
            return len(q) - R;
        },
        [&](V2 p) {
            V2 q = rot(p - C, -tilt);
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

// ---- clip 4: a hex nut turning in light above a chequered floor, 45 steps ------------------

struct NutScene {
    double yaw, tip, spin;
    double sdf(V3 p) const {
        V3 q = rot_z(rot_x(rot_y(p, yaw), tip), spin);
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
            std::min(std::max(dxy, dz), 0.0) + len(V3{std::max(dxy, 0.0), std::max(dz, 0.0), 0});
        double ball = len(q) - 1.18;
        double hole = 0.45 - std::sqrt(q.x * q.x + q.y * q.y);
        return std::max(std::max(prism, ball), hole);
    }
    V3 normal(V3 p) const {
        const double e = 1e-4;
        return norm(V3{sdf(p + V3{e, 0, 0}) - sdf(p - V3{e, 0, 0}),
                       sdf(p + V3{0, e, 0}) - sdf(p - V3{0, e, 0}),
                       sdf(p + V3{0, 0, e}) - sdf(p - V3{0, 0, e})});
    }
    // Distance along the ray to the surface, or -1. The nut lies inside a sphere of radius 1.2.
    double march(V3 o, V3 d) const {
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

void draw_nut(Canvas &c, double ph) {
    // The nut turns a third of a turn round its own axis per loop (the hexagon looks the same
    // every sixth of a turn, so the loop closes) while it rocks from side to side and nods,
    // never further than about 55 degrees from facing us, so the hole always shows. The timeline
    // also plays it at a tenth of the speed, where neighbouring frames are cross-faded: the
    // motion is kept small from one frame to the next.
    double th = ph * kTau;
    NutScene s{0.75 * std::cos(th), 0.45 + 0.2 * std::cos(2 * th), th / 3.0};
    const V3 eye{0, 0.35, -4.2};
    const V3 light = norm(V3{-0.45, 0.6, -0.9});
    const double floor_y = -1.3;
    // First the surface normal seen at every pixel (or none), then the shading: each flat face
    // takes its tone from the light, and a dark line is drawn wherever the normal turns by more
    // than about 14 degrees over two pixels, so the faces, chamfers and the hole are outlined.
    std::vector<V3> nrm(kWidth * kHeight, V3{0, 0, 0});
    std::vector<double> value(kWidth * kHeight, 0.0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            V3 d = norm(V3{(x + 0.5 - 160) / 230.0, -(y + 0.5 - 100) / 230.0 - 0.02, 1.0});
            double t = s.march(eye, d);
            double &v = value[y * kWidth + x];
            if (t > 0) {
                V3 h = eye + d * t, n = s.normal(h);
                nrm[y * kWidth + x] = n;
                double lam = std::max(0.0, dot(n, light));
                V3 half = norm(light - d);
                double specular = std::pow(std::max(0.0, dot(n, half)), 40.0);
                v = 0.1 + 0.85 * lam + 0.6 * specular;
                continue;
            }
            if (d.y >= 0) continue;
            double tf = (floor_y - eye.y) / d.y;
            V3 f = eye + d * tf;
            bool chk = (int(std::floor(f.x * 1.5)) + int(std::floor(f.z * 1.5))) & 1;
            v = chk ? 0.42 : 0.16;
            v *= 1.0 - smoothstep(3.0, 9.0, tf);                 // fade into the distance
            if (s.march(f + light * 0.01, light) > 0) v *= 0.25; // shadow of the nut
        }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const V3 n = nrm[y * kWidth + x];
            bool edge = false;
            if (dot(n, n) > 0.5)
                for (int k = 0; k < 4 && !edge; k++) { // both sides: a line about 3 pixels wide
                    int X = x + 2 * ((k == 0) - (k == 1)), Y = y + 2 * ((k == 2) - (k == 3));
                    if (X < 0 || Y < 0 || X >= kWidth || Y >= kHeight) continue;
                    const V3 m = nrm[Y * kWidth + X];
                    edge = dot(m, m) > 0.5 && dot(n, m) < 0.97;
                }
            c.at(x, y) = edge ? 0.0 : value[y * kWidth + x];
        }
}

// ---- clip 5: an old man with hat and cane walking, four strides in 80 steps ----------------

void draw_walker(Canvas &c, double ph) {
    double g = ph * 4.0; // gait cycles
    double gam = g * kTau;
    const double ground = 160; // the caption below him starts at row 170
    V2 hip{150, ground - 64 + 2.5 * std::cos(2 * gam)};
    V2 neck = hip + V2{9, -46};
    V2 head = neck + V2{5, -13};

    // The pavement: dashes sliding back as he walks (96 pixels per stride, dash every 24).
    double shift = frac(g) * 96.0;
    c.paint([&](V2 p) { return std::fabs(p.y - (ground + 6.5)) - 1.5; },
            [&](V2 p) { return frac((p.x + shift) / 24.0) < 0.45 ? 1.0 : 0.0; });
    c.fill([&](V2 p) { return sd_ellipse(p, V2{hip.x + 4, ground + 6}, 40, 4); }, 0.0);

    auto foot_at = [&](double off) {
        double u = frac(g + off);
        if (u < 0.5) return V2{hip.x + 24 - 96 * u, ground};
        double s = (u - 0.5) / 0.5;
        return V2{hip.x - 24 + 48 * smoothstep(0, 1, s), ground - 14 * std::sin(kPi * s)};
    };
    auto leg = [&](double off, double v) {
        V2 f = foot_at(off);
        V2 k = knee(hip, f, 33, 33, -1);
        fill_outlined(
            c,
            [&](V2 p) {
                return std::min(std::min(sd_capsule(p, hip, k, 8, 6), sd_capsule(p, k, f, 6, 5)),
                                sd_capsule(p, f + V2{-2, -2}, f + V2{11, 0}, 4.5, 3.5));
            },
            v);
    };
    auto arm = [&](double swing, double v, V2 *hand) {
        V2 sh = neck + V2{-1, 6};
        V2 el = sh + V2{std::sin(swing), std::cos(swing)} * 22;
        V2 ha = el + V2{std::sin(swing + 0.5), std::cos(swing + 0.5)} * 20;
        fill_outlined(
            c,
            [&](V2 p) {
                return std::min(sd_capsule(p, sh, el, 6, 5), sd_capsule(p, el, ha, 5, 4));
            },
            v);
        if (hand) *hand = ha;
    };
    double swing = 0.55 * std::sin(gam);
    arm(-swing, 1.0, nullptr);
    leg(0.5, 1.0);
    leg(0.0, 1.0);
    // Coat over the thighs: body and tails.
    std::vector<V2> coat = {neck + V2{-10, 0}, neck + V2{10, 2}, hip + V2{15, 22},
                            hip + V2{-16 - 3 * std::sin(gam), 24}};
    fill_outlined(
        c, [&](V2 p) { return sd_polygon(p, coat) - 3; }, 1.0);
    // Head with a beard, a nose and a hat.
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
    // Front arm holding a cane that swings with him.
    V2 hand{};
    arm(swing, 1.0, &hand);
    V2 tipc{hand.x + 10 + 18 * std::sin(gam + 0.4), ground + 3};
    c.fill(
        [&](V2 p) {
            return std::min(sd_capsule(p, hand, tipc, 2.2),
                            sd_capsule(p, hand, hand + V2{-8, -5}, 2.5));
        },
        1.0);
}

// ---- clip 6: a woman's face in profile, smoking in the wind, 80 steps ---------------------
// She lifts her chin and lowers it again, blinks twice, parts her lips to let out smoke, the
// cigarette's smoke streams up from its tip, and the wind blows through her hair. The caption
// is laid at column 181 and rows 117 to 143, right of her chin, so the cigarette and the smoke
// keep to the left of column 181 at those rows.

void draw_face(Canvas &c, double ph, Rng &dust) {
    double th = ph * kTau;
    const V2 pivot{115, 160};
    double nod = 0.07 * std::sin(th) + 0.02 * std::sin(2 * th + 0.5);
    auto P = [&](double x, double y) { return pivot + rot(V2{x - 20, y} - pivot, nod); };
    // Long hair behind the head: strands waving back to the left.
    for (int i = 0; i < 16; i++) {
        double u = i / 15.0;
        V2 start = P(150 - 55 * u, 34 + 110 * u * u);
        V2 prev = start;
        for (int j = 1; j <= 8; j++) {
            double gust = 1.0 + 0.6 * std::sin(th - 1.0);
            double wave = gust * (6 * std::sin(th * 3 + j * 0.8 + i * 0.5) + 3 * std::sin(th + i));
            V2 next = start + V2{-j * 9.0 - 4 * u * j, j * (5.0 + 4 * u) + wave};
            double r = 3.6 - 0.22 * j;
            c.fill([&](V2 p) { return sd_capsule(p, prev, next, r + 1.5); }, 0.0);
            c.fill([&](V2 p) { return sd_capsule(p, prev, next, r); }, 1.0);
            prev = next;
        }
    }
    std::vector<V2> face = {P(150, 33),  P(165, 44),  P(172, 61),  P(173, 77),  P(169, 86),
                            P(174, 97),  P(184, 111), P(185, 114), P(176, 116), P(174, 119),
                            P(178, 124), P(173, 129), P(177, 133), P(171, 139), P(172, 146),
                            P(166, 154), P(150, 158), P(148, 176), P(146, 200), P(100, 200),
                            P(102, 160), P(92, 120),  P(96, 72),   P(112, 44),  P(133, 33)};
    V2 light = P(190, 60);
    c.paint([&](V2 p) { return sd_polygon(p, face); },
            [&](V2 p) { return 1.05 - 0.006 * std::max(0.0, len(p - light) - 60); });
    // The hair falling over the back of the head.
    std::vector<V2> cap = {P(150, 30),  P(166, 42), P(150, 46), P(125, 62), P(112, 110),
                           P(104, 160), P(90, 150), P(92, 70),  P(115, 36)};
    // Drawn as strands combed down and back, moving with the loose hair.
    paint_outlined(
        c, [&](V2 p) { return sd_polygon(p, cap); },
        [&](V2 p) {
            double across = p.x * 0.87 + p.y * 0.5, along = -p.x * 0.5 + p.y * 0.87;
            return frac(across / 6.0 + 0.25 * std::sin(along * 0.06 + 2 * th)) < 0.6 ? 1.0 : 0.1;
        });
    // Eye: open most of the time, closed briefly twice per loop.
    double open = 1.0 - std::exp(-std::pow((ph - 0.32) / 0.025, 2.0)) -
                  std::exp(-std::pow((ph - 0.78) / 0.025, 2.0));
    V2 eye = P(160, 92);
    c.fill([&](V2 p) { return sd_ellipse(p, eye, 6.5, 1.0 + 3.0 * open, nod - 0.1); }, 0.0);
    c.fill(
        [&](V2 p) {
            return sd_capsule(p, eye + V2{-6, -3.5 * open - 1}, eye + V2{6, -3.5 * open - 2}, 1.2);
        },
        0.0);
    c.fill([&](V2 p) { return sd_capsule(p, P(151, 80), P(166, 79), 1.5); }, 0.0); // brow
    // Lips: parted while she lets the smoke out, a third of the way round the loop.
    double part = std::exp(-std::pow((ph - 0.6) / 0.07, 2.0));
    c.fill([&](V2 p) { return sd_capsule(p, P(166, 127), P(176, 128), 1.0); }, 0.0);
    c.fill([&](V2 p) { return sd_ellipse(p, P(172, 128), 4.5, 0.2 + 3.2 * part, nod); }, 0.0);
    // The cigarette in the corner of her mouth, and its smoke: a ribbon rising from the tip in
    // front of her face and up past her brow, its kinks running up twice per loop; ringed in
    // black where it crosses her.
    V2 lip = P(170, 130), tip = P(193, 138);
    fill_outlined(
        c, [&](V2 p) { return sd_capsule(p, lip, tip, 2.6); }, 1.0, 1.8);
    c.fill([&](V2 p) { return sd_capsule(p, tip + (lip - tip) * 0.12, tip, 1.2); }, 0.0); // ash
    std::vector<std::pair<V2, V2>> wisps;
    V2 prev = tip + V2{1, -3};
    for (int j = 1; j <= 24; j++) {
        double h = j * 5.0;
        double sway = (1.0 + 0.12 * h) * std::sin(h * 0.08 - 2 * th);
        V2 next = tip + V2{1 + 0.12 * h + sway, -3 - h};
        if (j % 5 != 0) wisps.push_back({prev, next}); // the ribbon breaks up into wisps
        prev = next;
    }
    auto smoke = [&](V2 p) {
        double d = 1e9;
        for (auto &w : wisps) d = std::min(d, sd_capsule(p, w.first, w.second, 1.6));
        return d;
    };
    fill_outlined(c, smoke, 1.0, 1.5);
    // The smoke she lets out: a puff leaving her lips and rising as it fades.
    if (part > 0.05) {
        V2 puff = P(178, 122) + V2{2 - 6 * part, -26 * (1.0 - part)};
        double rad = 2.0 + 4.0 * (1.0 - part);
        c.fill([&](V2 p) { return std::fabs(sd_circle(p, puff, rad)) - 1.1; }, 1.0);
    }
    film_dust(c, dust, 2, 1.0);
}

// ---- clip 7: hand shadow of a bird on a lit wall, two wing beats in 80 steps ---------------
// The timeline blurs this clip vertically, so it is drawn in solid black and white only; and it
// opens the show at a tenth of the normal speed, where the player cross-fades neighbouring
// frames: the wings move less than their own width from one frame to the next, so the blend
// reads as motion and not as a second, grey pair of wings.

void draw_hands(Canvas &c, double ph, Rng &dust) {
    double th = ph * kTau;
    double flap = std::sin(2 * th);
    V2 O{160, 132 - 3 * flap};
    // The lamp's pool of light: one solid fill whose edge breathes slowly, by at most a tenth of
    // a pixel from one frame to the next.
    double grow = 1.0 + 0.012 * std::sin(th);
    c.fill([&](V2 p) { return sd_ellipse(p, V2{160, 124}, 117 * grow, 67 * grow); }, 1.0);
    auto dark = [&](auto sdf) { c.fill(sdf, 0.0); };
    // Forearms crossing at the wrists.
    dark([&](V2 p) { return sd_capsule(p, V2{128, 215}, O + V2{6, 8}, 13, 10); });
    dark([&](V2 p) { return sd_capsule(p, V2{192, 215}, O + V2{-6, 8}, 13, 10); });
    dark([&](V2 p) { return sd_ellipse(p, O + V2{-11, -2}, 19, 13, -0.3); });
    dark([&](V2 p) { return sd_ellipse(p, O + V2{11, -2}, 19, 13, 0.3); });
    // Thumbs hooked together make the neck and the head with its beak, which turns a little.
    V2 head = O + V2{6 + 2 * std::sin(th), -38};
    dark([&](V2 p) { return sd_capsule(p, O + V2{0, -8}, head, 7, 5.5); });
    dark([&](V2 p) { return sd_ellipse(p, head, 9, 7, -0.2); });
    dark([&](V2 p) {
        return sd_polygon(p, {head + V2{6, -4}, head + V2{21, 0}, head + V2{6, 3}});
    });
    // Fingers spread as wings, beating; the tips trail behind the beat.
    for (int side = -1; side <= 1; side += 2) {
        V2 root = O + V2{side * 22.0, -6};
        for (int k = 0; k < 4; k++) {
            double a = 0.05 + 0.3 * k - 0.5 * flap; // below the horizon, raised by the beat
            V2 d1{side * std::cos(a), std::sin(a)};
            double a2 = a - 0.25 * std::sin(2 * th - 0.5);
            V2 d2{side * std::cos(a2), std::sin(a2)};
            V2 m = root + d1 * (30 - 3 * k), e = m + d2 * (20 - 2 * k);
            dark([&](V2 p) {
                return std::min(sd_capsule(p, root, m, 5.5, 4.5), sd_capsule(p, m, e, 4.5, 3));
            });
        }
    }
    film_dust(c, dust, 3, 0.0);
}

// ---- clip 8: a glass being filled from a bottle, a loop of 80 steps ------------------------
// The glass fills from empty to the brim while the bottle pours, the stream stops, and the
// picture cuts to the empty glass again. The cut is half-way through the steps, so the loop
// still closes smoothly where the player turns round.

void draw_pour(Canvas &c, double ph) {
    double th = ph * kTau;
    const double cx = 210, bottom = 163, top = 68;
    const double u = frac(ph + 0.5);              // 0 just after the cut, 1 just before
    const double pour = smoothstep(0.0, 0.86, u); // how far the filling has come
    const bool pouring = u < 0.88;
    const double empty = bottom - 7, full = top + 18;
    const double level = empty + (full - empty) * pour;
    auto half_w = [&](double y) { return 30 + 10 * (bottom - y) / (bottom - top); };
    std::vector<V2> glass = {{cx - 40, top}, {cx + 40, top}, {cx + 30, bottom}, {cx - 30, bottom}};
    // Liquid: grey body, darker low down.
    c.paint(
        [&](V2 p) {
            double w = half_w(p.y) - 4;
            return std::max(std::max(std::fabs(p.x - cx) - w, level - p.y), p.y - (bottom - 6));
        },
        [&](V2 p) { return 0.38 + 0.25 * (bottom - p.y) / std::max(8.0, bottom - level); });
    // Bubbles rising through it, each a whole number of times per loop.
    Rng r(0xb00b1e5u);
    for (int i = 0; i < 16; i++) {
        double x0 = r.range(-22, 22), speed = 1 + (i % 3), off = r.uniform();
        if (bottom - 8 - level < 6) break; // too little beer for bubbles yet
        double y = bottom - 8 - frac(ph * speed + off) * (bottom - 8 - level);
        double x = cx + x0 * half_w(y) / 40 + 2 * std::sin(th * speed * 2 + i);
        double rad = 1.6 + 0.8 * (i % 2);
        c.fill([&](V2 p) { return sd_circle(p, V2{x, y}, rad); }, 1.0, x - 4, y - 4, x + 4, y + 4);
    }
    // Foam with a churning top edge.
    c.paint(
        [&](V2 p) {
            double w = half_w(p.y) - 4;
            double topy = level - 4 - 8 * pour + 3 * std::sin(p.x * 0.31 + 2 * th) +
                          2 * std::sin(p.x * 0.17 - 3 * th);
            return std::max(std::max(std::fabs(p.x - cx) - w, topy - p.y), p.y - (level + 3));
        },
        [&](V2 p) {
            double n = std::sin(p.x * 0.9 + th) * std::sin(p.y * 1.1 - 2 * th);
            return n > 0.8 ? 0.0 : 1.0;
        });
    // The glass: walls and a thick base.
    c.fill([&](V2 p) { return std::fabs(sd_polygon(p, glass)) - 1.6; }, 1.0);
    c.fill([&](V2 p) { return sd_box(p, V2{cx, bottom - 3}, 30, 3); }, 1.0);
    c.fill(
        [&](V2 p) {
            return sd_capsule(p, V2{cx - 33, top + 12}, V2{cx - 28, bottom - 12}, 1.2);
        },
        1.0);
    // The table edge.
    c.fill([&](V2 p) { return sd_box(p, V2{cx, bottom + 3.5}, 95, 1.5); }, 1.0);
    // Bottle at the upper left, tipped towards the glass.
    V2 mouth{146, 28};
    c.fill(
        [&](V2 p) {
            return std::min(sd_capsule(p, mouth, V2{112, 8}, 6, 7),
                            sd_capsule(p, V2{100, 0}, V2{30, -40}, 26));
        },
        1.0);
    c.fill(
        [&](V2 p) {
            return std::min(sd_capsule(p, mouth + V2{-3, -1}, V2{112, 8}, 3, 4),
                            sd_capsule(p, V2{100, 0}, V2{30, -40}, 22));
        },
        0.25);
    c.fill([&](V2 p) { return sd_capsule(p, V2{96, -8}, V2{40, -42}, 2.5); }, 1.0); // highlight
    if (!pouring) return; // the glass is full: the stream has stopped
    // The stream: a falling curve with ripples running down it, 3 ripples per loop, landing on
    // the foam.
    V2 land{cx - 8, level - 4 - 8 * pour};
    auto stream_pt = [&](double t) {
        return V2{mouth.x + (land.x - mouth.x) * t, mouth.y + (land.y - mouth.y) * t * t};
    };
    for (int i = 0; i < 24; i++) {
        double t0 = i / 24.0, t1 = (i + 1) / 24.0;
        V2 a = stream_pt(t0), b = stream_pt(t1);
        double arc = (t0 + t1) / 2;
        double v = frac(arc * 6 - ph * 3) < 0.22 ? 0.3 : 1.0;
        double rad = 3.2 - 1.0 * t0;
        c.fill([&](V2 p) { return sd_capsule(p, a, b, rad); }, v, std::min(a.x, b.x) - 5,
               std::min(a.y, b.y) - 5, std::max(a.x, b.x) + 5, std::max(a.y, b.y) + 5);
    }
    // Splashes where it lands.
    for (int i = 0; i < 5; i++) {
        double t = frac(ph * 4 + i / 5.0);
        V2 s = land + V2{(i - 2) * 7.0 * t, -14 * std::sin(kPi * t)};
        c.fill([&](V2 p) { return sd_circle(p, s, 1.8); }, 1.0, s.x - 3, s.y - 3, s.x + 3, s.y + 3);
    }
}

// ---- clip 9: a hand beckoning with its index finger, twice in 80 steps ---------------------
// Drawn in solid white with dark lines only, since the timeline blurs it vertically: the folded
// fingers with their knuckles, the thumb lying over them, the nails and the creases.

void draw_finger(Canvas &c, double ph) {
    double th = ph * kTau * 2.0;
    double curl = 0.5 - 0.5 * std::cos(th);
    // The hand is laid out at 1 / kScale of its size, then enlarged about the wrist's edge.
    const double kScale = 1.45;
    const V2 anchor{320, 128};
    auto big = [&](auto sdf) {
        return [=](V2 p) { return kScale * sdf(anchor + (p - anchor) * (1.0 / kScale)); };
    };
    auto solid = [&](auto sdf, double gap) {
        paint_outlined(
            c, big(sdf), [](V2) { return 1.0; }, gap);
    };
    auto line = [&](auto sdf) { c.fill(big(sdf), 0.0); };
    // Wrist and the back of the hand.
    solid(
        [](V2 p) {
            return std::min(sd_capsule(p, V2{335, 150}, V2{240, 127}, 18, 15),
                            sd_ellipse(p, V2{210, 121}, 31, 16, -0.1));
        },
        3.0);
    // The knuckles of the folded fingers: a row of bumps along the front of the hand, then the
    // fingers tucked under the palm, each with the crease of its middle joint.
    for (int k = 0; k < 3; k++) {
        V2 a{192.0 + 9 * k, 128.0 + 2 * k}, b = a + V2{-12, 9}, d = b + V2{9, 8};
        solid(
            [=](V2 p) {
                return std::min(std::min(sd_capsule(p, a, b, 6.5, 6), sd_capsule(p, b, d, 6, 5)),
                                sd_circle(p, a + V2{-1, -3}, 7.5));
            },
            2.2);
        V2 n = V2{9, 8} * (1.0 / len(V2{9, 8}));
        line([=](V2 p) {
            return sd_capsule(p, b + n * 1.5 + V2{-2, 2}, b + n * 1.5 + V2{3, -3}, 0.75);
        });
        // The nail showing at the tip.
        line([=](V2 p) {
            return std::fabs(sd_ellipse(p, d + V2{-1.5, -0.5}, 3.6, 2.4, 0.7)) - 0.6;
        });
    }
    // The thumb lying along the top, with its joint and its nail.
    V2 t0{226, 110}, t1{200, 99}, t2{183, 102};
    solid(
        [=](V2 p) { return std::min(sd_capsule(p, t0, t1, 8.5, 7), sd_capsule(p, t1, t2, 7, 6)); },
        2.5);
    line([=](V2 p) { return sd_capsule(p, t1 + V2{1, -5}, t1 + V2{-1, 5}, 0.75); });
    line([=](V2 p) { return std::fabs(sd_ellipse(p, t2 + V2{3.5, -2.5}, 5, 2.6, 0.15)) - 0.6; });
    // Index finger: three joints bending up and back, with creases and a nail on its back.
    V2 k0{182, 117};
    double a1 = kPi + 0.95 * curl, a2 = a1 + 1.15 * curl, a3 = a2 + 0.95 * curl;
    V2 p1 = k0 + V2{std::cos(a1), std::sin(a1)} * 23;
    V2 p2 = p1 + V2{std::cos(a2), std::sin(a2)} * 15;
    V2 p3 = p2 + V2{std::cos(a3), std::sin(a3)} * 11;
    solid(
        [=](V2 p) {
            return std::min(
                std::min(sd_capsule(p, k0, p1, 7, 6.2), sd_capsule(p, p1, p2, 6.2, 5.6)),
                sd_capsule(p, p2, p3, 5.6, 5.0));
        },
        3.0);
    // The finger's underside is on the side the curl turns to; the nail sits on its back.
    V2 u2{std::cos(a2 + kPi / 2), std::sin(a2 + kPi / 2)},
        u3{std::cos(a3 + kPi / 2), std::sin(a3 + kPi / 2)};
    line([=](V2 p) { return sd_capsule(p, p1 + u2 * 2.0, p1 + u2 * 5.5, 0.75); });
    line([=](V2 p) { return sd_capsule(p, p2 + u3 * 1.5, p2 + u3 * 5.0, 0.75); });
    V2 along{std::cos(a3), std::sin(a3)};
    V2 nail = p2 + along * 7.5 - u3 * 2.2;
    line([=](V2 p) { return std::fabs(sd_ellipse(p, nail, 4.2, 2.4, a3)) - 0.6; });
}

} // namespace

bool make_clip(int n, std::vector<unsigned char> &bytes) {
    const int frames = kClips[n].frames;
    bytes.assign(size_t(frames) * kFrameBytes, 0);
    std::vector<Bitmap> digits;
    if (n == 0)
        for (char d = '8'; d >= '2'; d--) {
            char s[2] = {d, 0};
            digits.push_back(render_text(kTitleFont, 104, s));
            if (digits.back().w == 0) return false;
        }
    for (int k = 0; k < frames; k++) {
        double ph = double(cycle_step(k, frames)) / frames;
        Rng dust(0x5eed0000u + 1000u * n + k);
        Canvas c;
        switch (n) {
        case 0:
            draw_countdown(c, ph, digits, dust);
            break;
        case 1:
            draw_dancer(c, ph, dust);
            break;
        case 2:
            draw_match(c, ph);
            break;
        case 3:
            draw_reel(c, ph);
            break;
        case 4:
            draw_nut(c, ph);
            break;
        case 5:
            draw_walker(c, ph);
            break;
        case 6:
            draw_face(c, ph, dust);
            break;
        case 7:
            draw_hands(c, ph, dust);
            break;
        case 8:
            draw_pour(c, ph);
            break;
        default:
            draw_finger(c, ph);
            break;
        }
        to_bits(c, bytes.data() + size_t(k) * kFrameBytes);
    }
    return true;
}

} // namespace vis
