// The tunnel texture: riveted metal panels in staggered rows, bevelled so that they read as
// relief when the tunnel scrolls and magnifies them, with a grain of tiling noise. The picture
// tiles in both directions (the tunnel runs across its edges) and spans exactly 0..182.
#include "visual_parts.h"
#include "visual_raster.h"
#include "visual_tga.h"

#include <algorithm>

namespace vis {

namespace {

constexpr int kSize = 256;
constexpr int kPanelW = 64; // four panels per row
constexpr int kPanelH = 32; // eight rows, every other one shifted by half a panel
constexpr int kBrightest = 182;

double panel_height(double x, double y, const TileNoise &grain, const TileNoise &dents) {
    int row = int(std::floor(y / kPanelH));
    double sx = x + ((row & 1) ? kPanelW / 2 : 0);
    double px = std::fmod(sx, kPanelW), py = std::fmod(y, kPanelH);
    if (px < 0) px += kPanelW;
    if (py < 0) py += kPanelH;
    // Distance to the panel's edge; the seam is 2 texels wide, the bevel 4 more.
    double edge = std::min(std::min(px, kPanelW - px), std::min(py, kPanelH - py));
    double h = smoothstep(1.0, 6.0, edge);
    // Slightly domed face with dents.
    double cx = px - kPanelW / 2.0, cy = py - kPanelH / 2.0;
    h += 0.15 * (1.0 - (cx * cx) / (kPanelW * kPanelW / 4.0)) *
         (1.0 - (cy * cy) / (kPanelH * kPanelH / 4.0));
    h += 0.08 * (dents.at(x / 16.0, y / 16.0) - 0.5);
    // Rivets 5 texels in from each corner, radius 2.5.
    for (double rx : {5.0, kPanelW - 5.0})
        for (double ry : {5.0, kPanelH - 5.0}) {
            double d = std::sqrt((px - rx) * (px - rx) + (py - ry) * (py - ry));
            if (d < 2.8) h += 0.6 * std::sqrt(std::max(0.0, 1.0 - (d / 2.8) * (d / 2.8)));
        }
    (void)grain;
    return h;
}

} // namespace

bool make_texture(std::vector<unsigned char> &tga) {
    TileNoise grain(64, 0x7e47u), dents(16, 0xd3e7u);
    std::vector<double> h(kSize * kSize), shade(kSize * kSize);
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++)
            h[y * kSize + x] = panel_height(x + 0.5, y + 0.5, grain, dents);
    // Light from the upper left: the slope of the height field, wrapping at the edges.
    double lo = 1e9, hi = -1e9;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++) {
            auto H = [&](int i, int j) {
                return h[((j + kSize) % kSize) * kSize + (i + kSize) % kSize];
            };
            double dx = H(x + 1, y) - H(x - 1, y), dy = H(x, y + 1) - H(x, y - 1);
            double v = 0.25 + 0.55 * H(x, y) - 1.6 * (dx + dy);
            v += 0.10 * (grain.at(x / 2.0, y / 2.0) - 0.5) +
                 0.06 * (grain.at(x / 8.0 + 3, y / 8.0) - 0.5);
            shade[y * kSize + x] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Stretch to exactly 0..182.
    std::vector<unsigned char> px(kSize * kSize);
    for (int i = 0; i < kSize * kSize; i++)
        px[i] = (unsigned char)std::lround((shade[i] - lo) / (hi - lo) * kBrightest);
    tga = make_tga(kSize, kSize, px);
    return true;
}

} // namespace vis
