// The tunnel texture: rows of film frames seen along a floor and a ceiling that meet at a horizon
// across the middle of the picture. The rows nearest the picture's top and bottom edges (which
// meet when it tiles) are tall and hold four frames each; towards the horizon every row is
// shorter and holds more, smaller frames, so the tunnel's lens and scroll carry a sense of depth.
// Each frame is a thin bright rim on a dark frame line, around a picture that is lighter towards
// its middle, with grain and a scratch now and then.
//
// The grey values are then laid out in bands by rank, so that each threshold the tunnel cuts at
// changes the picture: 40 % of the texels lie below 10, 15 % in 10..19, 15 % in 20..39, 18 % in
// 40..99 and 12 % in 100..182 (thresholds 10, 20, 40 and 100 light about 60, 45, 30 and 12 % of
// it), each band's values leaning to its top so the full texture is not dim. The picture tiles in
// both directions (the tunnel runs across its edges) and spans exactly 0..182.
#include "content/visuals/parts.h"
#include "content/visuals/raster.h"
#include "content/visuals/tga.h"
#include "data/catalogue.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vis {

namespace {

constexpr int kSize = texture_picture.width; // the picture the show embeds
static_assert(texture_picture.height == kSize, "the texture is square");
constexpr int kBrightest = 182;
constexpr double kHorizon = kSize / 2.0; // the row where floor and ceiling meet
constexpr double kRowShrink = 0.72;      // each row's height over the one nearer the viewer
constexpr double kHaze = 5.0;            // rows this close to the horizon are a dark haze

// Raw grey level (any scale, larger is lighter) of texel (x, y).
double texel(double x, double y, const tile_noise &grain, const tile_noise &scratch) {
    double d = std::fabs(y - kHorizon); // distance from the horizon
    if (d < kHaze) return 0.02 * grain.at(x, y) + 0.1 * d / kHaze;
    // Row k spans distances kHorizon * shrink^(k+1) .. kHorizon * shrink^k from the horizon.
    int k = int(std::floor(std::log(d / kHorizon) / std::log(kRowShrink)));
    double d_hi = kHorizon * std::pow(kRowShrink, k), d_lo = d_hi * kRowShrink;
    double h = d_hi - d_lo;
    int frames = 4 << std::min(3, k / 2); // 4, 4, 8, 8, 16, 16, 32 ... frames to a row
    double w = double(kSize) / frames;
    int col = int(std::floor(x / w));
    double px = x - col * w, py = d - d_lo; // inside the frame, py from the horizon's side
    double edge = std::min(std::min(px, w - px), std::min(py, h - py));
    double line = std::max(1.0, 0.07 * std::min(w, h)); // the dark frame line
    if (edge < line) return 0.01 * grain.at(x, y);
    if (edge < line + 1.0) return 3.0 + 0.2 * grain.at(x, y); // the thin bright rim
    // The frame's picture: lighter towards its middle, each frame a tone of its own.
    rng tone_of(0xf11u + 97u * uint32_t(k) + uint32_t(col) + (y < kHorizon ? 5000u : 0u));
    double tone = tone_of.range(0.6, 1.0);
    double rx = (px - w / 2) / (w / 2), ry = (py - h / 2) / (h / 2);
    double v = tone * (1.0 - 0.55 * (rx * rx + ry * ry)) + 0.15 * (grain.at(x / 2, y / 2) - 0.5);
    // A scratch down the film now and then: a thin dark vertical line.
    if (scratch.at(x / 4.0, 0.5) > 0.8 && std::fabs((x - std::floor(x)) - 0.5) < 0.5) v *= 0.4;
    return 0.1 + std::max(0.0, v);
}

} // namespace

bool make_texture(std::vector<unsigned char> &tga) {
    // Each noise tiles over 256 texels: lattice period x scale = 256.
    tile_noise grain(128, 0x7e47u), scratch(64, 0x5c7a7u);
    const int n = kSize * kSize;
    std::vector<double> v(n);
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++) v[y * kSize + x] = texel(x + 0.5, y + 0.5, grain, scratch);
    // Grey levels by rank: the texel of rank i (ties by position, so the order is fixed) takes
    // the level of the band its rank falls in, placed within the band by the square root of its
    // rank there, so that each band leans to its top.
    struct band {
        double share;
        int lo, hi;
    };
    const band bands[] = {
        {0.40, 0, 9}, {0.15, 10, 19}, {0.15, 20, 39}, {0.18, 40, 99}, {0.12, 100, kBrightest}};
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return v[a] != v[b] ? v[a] < v[b] : a < b; });
    std::vector<unsigned char> px(n);
    int start = 0;
    for (size_t b = 0; b < std::size(bands); b++) {
        int end = b + 1 == std::size(bands) ? n : start + int(std::lround(bands[b].share * n));
        for (int i = start; i < end; i++) {
            double t = end - start > 1 ? std::sqrt(double(i - start) / (end - start - 1)) : 1.0;
            px[order[i]] = (unsigned char)std::lround(mix(bands[b].lo, bands[b].hi, t));
        }
        start = end;
    }
    tga = make_tga(kSize, kSize, px);
    return true;
}

} // namespace vis
