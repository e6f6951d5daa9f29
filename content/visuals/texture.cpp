// The tunnel texture: riveted metal panels in staggered rows, bevelled so that they read as
// relief when the tunnel scrolls and magnifies them, with a grain of tiling noise. The plates
// are dark, nearly all below 10 of the 0..182 range, and only their lit rims and rivets are
// bright: the tunnel often shows the texture cut at a threshold (10 to 100), and the white clips
// added over it then stand on black with a grid of light rims rather than on a mid-grey wall. The
// picture tiles in both directions (the tunnel runs across its edges) and spans exactly 0..182.
#include "content/visuals/parts.h"
#include "content/visuals/raster.h"
#include "content/visuals/tga.h"
#include "data/catalogue.h"

#include <algorithm>

namespace vis {

namespace {

constexpr int kSize = texture_picture.width; // the picture the show embeds
static_assert(texture_picture.height == kSize, "the texture is square");
constexpr int kPanelW = 64; // four panels per row
constexpr int kPanelH = 32; // eight rows, every other one shifted by half a panel
constexpr int kPanelsX = kSize / kPanelW, kPanelsY = kSize / kPanelH;
constexpr int kBrightest = 182;
constexpr double kSeam = 1.5;  // half width of the dark seam between panels
constexpr double kBevel = 5.0; // width of the bevelled rim inside the seam

// Grey level 0..1 of texel (x, y): plates lit from the upper left, bright on their top and
// left rims, dark on the bottom and right ones, riveted at the corners, each plate a little
// lighter or darker than its neighbours, with grain and stains.
double texel(double x, double y, const std::vector<double> &tone, const tile_noise &grain,
             const tile_noise &coarse, const tile_noise &stain) {
    int row = int(std::floor(y / kPanelH));
    double sx = x + ((row & 1) ? kPanelW / 2 : 0);
    int col = int(std::floor(sx / kPanelW)) % kPanelsX;
    double px = sx - std::floor(sx / kPanelW) * kPanelW, py = y - row * kPanelH;
    double v = tone[(row % kPanelsY) * kPanelsX + col];
    // Plate face: a gentle slope of light across it, grain and stains.
    v += 0.015 * (0.5 - px / kPanelW) + 0.015 * (0.5 - py / kPanelH);
    v += 0.02 * (grain.at(x / 2.0, y / 2.0) - 0.5) + 0.015 * (coarse.at(x / 8.0, y / 8.0) - 0.5);
    double st = stain.at(x / 16.0, y / 16.0);
    v = std::max(0.0, v - 0.03 * smoothstep(0.6, 0.85, st));
    // Rim: the nearest edge decides light (top, left) or shade (bottom, right).
    double dl = px, dr = kPanelW - px, dt = py, db = kPanelH - py;
    double edge = std::min(std::min(dl, dr), std::min(dt, db));
    if (edge < kSeam) return 0.02 * grain.at(x, y);
    if (edge < kSeam + kBevel) {
        double k = (edge - kSeam) / kBevel; // 0 at the seam, 1 where the face starts
        double rim = (edge == dt || edge == dl) ? 0.92 : 0.04;
        v = mix(rim, v, smoothstep(0.0, 1.0, k));
    }
    // Rivets, shaded as domes lit from the upper left.
    for (double rx : {8.0, kPanelW - 8.0})
        for (double ry : {8.0, kPanelH - 8.0}) {
            double dx = (px - rx) / 3.2, dy = (py - ry) / 3.2, d2 = dx * dx + dy * dy;
            if (d2 < 1.0) {
                double nz = std::sqrt(1.0 - d2);
                v = 0.5 + 0.6 * (-0.55 * dx - 0.55 * dy + 0.63 * nz) - 0.05;
            } else if (d2 < 1.8 && dx + dy > 0) {
                v *= 0.45; // the rivet's shadow
            }
        }
    return v;
}

} // namespace

bool make_texture(std::vector<unsigned char> &tga) {
    // Each noise tiles over 256 texels: lattice period x scale = 256.
    tile_noise grain(128, 0x7e47u), coarse(32, 0xc0a5eu), stain(16, 0xd3e7u);
    rng r(0x9a7e1u);
    std::vector<double> tone(kPanelsX * kPanelsY);
    for (double &t : tone) t = r.range(0.015, 0.045);
    std::vector<double> v(kSize * kSize);
    double lo = 1e9, hi = -1e9;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++) {
            double t = texel(x + 0.5, y + 0.5, tone, grain, coarse, stain);
            v[y * kSize + x] = t;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    // Stretch to exactly 0..182.
    std::vector<unsigned char> px(kSize * kSize);
    for (int i = 0; i < kSize * kSize; i++)
        px[i] = (unsigned char)std::lround((v[i] - lo) / (hi - lo) * kBrightest);
    tga = make_tga(kSize, kSize, px);
    return true;
}

} // namespace vis
