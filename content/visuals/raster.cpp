/*
 * Computes signed distances for capsules, ellipses, boxes and polygons in pixel units, converts a
 * grey canvas to a packed one-bit frame, counts lit and isolated pixels of such frames, and
 * samples tiling value noise. to_bits writes frames in the row layout of kWidth / 8 bytes that
 * bit_at, lit_count and isolated_count read back. tile_noise fills its table once from a seeded
 * rng, so at() gives the same values on every run.
 */
#include "content/visuals/raster.h"

#include <algorithm>
#include <cstdio>

namespace vis {

double sd_capsule(vec2 p, vec2 a, vec2 b, double ra, double rb) {
    vec2 pa = p - a, ba = b - a;
    double bb = dot(ba, ba);
    // h is where p projects onto segment ab, as a fraction 0..1; a zero-length segment measures
    // from a. Example: a=(0,0), b=(10,0), p=(5,3) gives h=0.5, so the distance is 3 minus the
    // radius halfway between ra and rb.
    double h = bb > 0.0 ? clamp01(dot(pa, ba) / bb) : 0.0;
    return len(pa - ba * h) - mix(ra, rb, h);
}

double sd_ellipse(vec2 p, vec2 c, double rx, double ry, double ang) {
    vec2 q = rot(p - c, -ang);
    // k is 1 on the ellipse and below 1 inside. Example: rx=4, ry=2, q=(2,0) gives k=0.5 and r=4,
    // so the distance is -2.
    double k = len(vec2{q.x / rx, q.y / ry});
    // Distance scaled by the local radius: exact on the axes, close enough elsewhere for a
    // one-pixel edge ramp.
    double r = k > 0.0 ? len(q) / k : std::min(rx, ry);
    return (k - 1.0) * r;
}

double sd_box(vec2 p, vec2 c, double hx, double hy, double ang) {
    vec2 q = rot(p - c, -ang);
    double dx = std::fabs(q.x) - hx, dy = std::fabs(q.y) - hy;
    double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0);
}

double sd_polygon(vec2 p, const std::vector<vec2> &v) {
    size_t n = v.size();
    double d = dot(p - v[0], p - v[0]);
    double s = 1.0;
    // j trails i, so each edge v[j]..v[i] is visited once, including the closing edge from the
    // last vertex to v[0]. v must hold at least one vertex, because v[0] is read.
    for (size_t i = 0, j = n - 1; i < n; j = i, i++) {
        vec2 e = v[j] - v[i], w = p - v[i];
        vec2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // The sign flips at each edge crossed by a horizontal ray from p. An odd count leaves p
        // inside with a negative sign, whichever way the vertices wind.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Thresholds of the 4 x 4 Bayer matrix, (index + 0.5) / 16.
static const int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

static bool bit_at(const unsigned char *f, int x, int y) {
    return (f[y * (kWidth / 8) + (x >> 3)] >> (x & 7)) & 1;
}

void to_bits(const canvas &c, unsigned char *out) {
    std::fill(out, out + kFrameBytes, 0);
    std::vector<unsigned char> lit(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            // Halving x and y gives each 2 x 2 block one threshold. A grey of 0.5 lights the
            // blocks whose index is below 8, which is half of them.
            double t = (kBayer4[(y >> 1) & 3][(x >> 1) & 3] + 0.5) / 16.0;
            lit[y * kWidth + x] = c.at(x, y) > t;
        }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            // Neighbours are read from lit, which clearing never changes, so the visiting order
            // cannot affect the result.
            if (!lit[y * kWidth + x]) continue;
            bool n = (x > 0 && lit[y * kWidth + x - 1]) ||
                     (x < kWidth - 1 && lit[y * kWidth + x + 1]) ||
                     (y > 0 && lit[(y - 1) * kWidth + x]) ||
                     (y < kHeight - 1 && lit[(y + 1) * kWidth + x]);
            if (n) out[y * (kWidth / 8) + (x >> 3)] |= (unsigned char)(1 << (x & 7));
        }
}

int lit_count(const unsigned char *f) {
    int n = 0;
    for (int i = 0; i < kFrameBytes; i++)
        for (int b = 0; b < 8; b++) n += (f[i] >> b) & 1;
    return n;
}

int isolated_count(const unsigned char *f) {
    int n = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            if (!bit_at(f, x, y)) continue;
            bool nb = (x > 0 && bit_at(f, x - 1, y)) || (x < kWidth - 1 && bit_at(f, x + 1, y)) ||
                      (y > 0 && bit_at(f, x, y - 1)) || (y < kHeight - 1 && bit_at(f, x, y + 1));
            n += !nb;
        }
    return n;
}

// v_ holds period * period values, and period must be positive for the modulo in at().
tile_noise::tile_noise(int period, uint64_t seed) : period_(period), v_(period * period) {
    rng r(seed);
    for (double &v : v_) v = r.uniform();
}

double tile_noise::at(double x, double y) const {
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    // The fade 3t² - 2t³ has zero slope at lattice points, so the interpolation shows no creases
    // there.
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    // Lattice indices wrap into 0..period-1, negative ones included. With period 4, index -1
    // becomes 3, which is what makes the noise tile.
    auto g = [&](int i, int j) {
        i %= period_;
        j %= period_;
        if (i < 0) i += period_;
        if (j < 0) j += period_;
        return v_[j * period_ + i];
    };
    double a = mix(g(ix, iy), g(ix + 1, iy), tx);
    double b = mix(g(ix, iy + 1), g(ix + 1, iy + 1), tx);
    return mix(a, b, ty);
}

} // namespace vis
