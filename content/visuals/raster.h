// Drawing helpers of the visual generator: a 320 x 200 grey canvas painted with anti-aliased
// signed-distance shapes, a small 3D vector type for the raymarched clips, the one-bit
// conversion and a fixed-seed random generator. Everything is plain double arithmetic, so the
// output is the same on every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "effects/frame.h"

namespace vis {

constexpr int kWidth = kScreenWidth; // the show's frame
constexpr int kHeight = kScreenHeight;
constexpr int kFrameBytes = NITRATE_CLIP_FRAME_BYTES; // one-bit frame: 40 bytes per row

constexpr double kPi = 3.14159265358979323846;

struct vec2 {
    double x, y;
};
inline vec2 operator+(vec2 a, vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline vec2 operator-(vec2 a, vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline vec2 operator*(vec2 a, double s) {
    return {a.x * s, a.y * s};
}
inline double dot(vec2 a, vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double len(vec2 a) {
    return std::sqrt(dot(a, a));
}
inline vec2 rot(vec2 a, double ang) {
    double c = std::cos(ang), s = std::sin(ang);
    return {c * a.x - s * a.y, s * a.x + c * a.y};
}
// Point at angle ang (radians, 0 = right, growing clockwise on screen) and distance d from o.
inline vec2 polar(vec2 o, double ang, double d) {
    return {o.x + d * std::cos(ang), o.y + d * std::sin(ang)};
}

struct vec3 {
    double x, y, z;
};
inline vec3 operator+(vec3 a, vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline vec3 operator-(vec3 a, vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline vec3 operator*(vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double dot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double len(vec3 a) {
    return std::sqrt(dot(a, a));
}
inline vec3 norm(vec3 a) {
    return a * (1.0 / len(a));
}
inline vec3 rot_x(vec3 p, double a) {
    double c = std::cos(a), s = std::sin(a);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
inline vec3 rot_y(vec3 p, double a) {
    double c = std::cos(a), s = std::sin(a);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
inline vec3 rot_z(vec3 p, double a) {
    double c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
inline double mix(double a, double b, double t) {
    return a + (b - a) * t;
}
inline double smoothstep(double e0, double e1, double v) {
    double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Signed distances in pixels, negative inside.
inline double sd_circle(vec2 p, vec2 c, double r) {
    return len(p - c) - r;
}
// Capsule from a to b whose radius goes from ra at a to rb at b.
double sd_capsule(vec2 p, vec2 a, vec2 b, double ra, double rb);
inline double sd_capsule(vec2 p, vec2 a, vec2 b, double r) {
    return sd_capsule(p, a, b, r, r);
}
// Ellipse with radii rx, ry turned by ang around c (approximate distance, good for edges).
double sd_ellipse(vec2 p, vec2 c, double rx, double ry, double ang = 0.0);
// Box of half sizes hx, hy turned by ang around c.
double sd_box(vec2 p, vec2 c, double hx, double hy, double ang = 0.0);
// Closed polygon, any winding.
double sd_polygon(vec2 p, const std::vector<vec2> &pts);

// The grey canvas: 0 black, 1 full white.
class canvas {
  public:
    canvas() : px_(kWidth * kHeight, 0.0) {}
    void clear(double v) { px_.assign(px_.size(), v); }
    double at(int x, int y) const { return px_[y * kWidth + x]; }
    double &at(int x, int y) { return px_[y * kWidth + x]; }

    // Paints a shape: sdf(p) is the signed distance at pixel centre p, shade(p) the grey level.
    // Coverage is the distance clamped to half a pixel either side, so edges are anti-aliased.
    // Only the box x0..x1, y0..y1 (clipped to the canvas) is visited.
    template <class Sdf, class Shade>
    void paint(Sdf sdf, Shade shade, double x0 = 0, double y0 = 0, double x1 = kWidth,
               double y1 = kHeight) {
        int ix0 = clampi(int(std::floor(x0)) - 1, 0, kWidth);
        int iy0 = clampi(int(std::floor(y0)) - 1, 0, kHeight);
        int ix1 = clampi(int(std::ceil(x1)) + 1, 0, kWidth);
        int iy1 = clampi(int(std::ceil(y1)) + 1, 0, kHeight);
        for (int y = iy0; y < iy1; y++)
            for (int x = ix0; x < ix1; x++) {
                vec2 p{x + 0.5, y + 0.5};
                double cov = clamp01(0.5 - sdf(p));
                if (cov <= 0.0) continue;
                double &d = px_[y * kWidth + x];
                d = d * (1.0 - cov) + clamp01(shade(p)) * cov;
            }
    }
    template <class Sdf> void fill(Sdf sdf, double value) {
        paint(sdf, [value](vec2) { return value; });
    }
    template <class Sdf>
    void fill(Sdf sdf, double value, double x0, double y0, double x1, double y1) {
        paint(
            sdf, [value](vec2) { return value; }, x0, y0, x1, y1);
    }

  private:
    static int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    std::vector<double> px_;
};

// One-bit conversion: ordered dither on 2 x 2 pixel blocks (a 4 x 4 Bayer matrix over the
// blocks), so every dot is at least 2 x 2 pixels; then every lit pixel without a lit
// 4-neighbour is cleared (clearing it cannot isolate another one). Writes kFrameBytes bytes,
// least significant bit leftmost.
void to_bits(const canvas &c, unsigned char *out);

// Lit pixels of a one-bit frame, and lit pixels that have no lit 4-neighbour.
int lit_count(const unsigned char *frame);
int isolated_count(const unsigned char *frame);

// The video player shows a clip of n frames in the order 0, 2, 4, ... and back over the odd
// frames. cycle_step(k, n) is the step (0..n-1) of that cycle at which frame k is shown, so a
// clip whose frame k shows time cycle_step(k, n) / n of a seamless loop plays that loop.
inline int cycle_step(int k, int n) {
    return (k % 2 == 0) ? k / 2 : n - (k + 1) / 2;
}

// A fixed-seed generator (splitmix64) for content that must be the same on every run.
class rng {
  public:
    explicit rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

  private:
    uint64_t s_;
};

// Smooth value noise on a lattice of the given period in both directions (so it tiles), from
// a fixed table of random values.
class tile_noise {
  public:
    tile_noise(int period, uint64_t seed);
    double at(double x, double y) const; // 0..1

  private:
    int period_;
    std::vector<double> v_;
};

} // namespace vis
