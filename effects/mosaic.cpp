// Mosaic and halftone: prepared at start-up, not drawn by the show.
#include "effects/mosaic.h"

#include <algorithm>
#include <cmath>

#include "effects/frame.h"

namespace {

constexpr int kMaxTile = 150; // above this some tiles would read below the frame
constexpr int kKernel = 7;    // the dot kernel is 7 x 7, centre (3, 3)
constexpr int kRampSteps = 85;

int32_t lookup[kScreenBytes]; // mosaic source index of every destination pixel
int32_t dist[kKernel][kKernel];
int32_t xk = 0, yk = 0; // halftone picture width (also the pitch) and height

} // namespace

int32_t mosaic_init(int32_t a) {
    if (a < 1 || a > kMaxTile) return 0; // 0 or less never ends the loops; above 150 reads outside
    for (int32_t y0 = 0; y0 < kScreenHeight; y0 += a) {
        const int32_t sy = 100 + (50 * y0 - 5000) / 100; // truncating division
        for (int32_t x0 = 0; x0 < kScreenWidth; x0 += a) {
            const int32_t sx = 160 + (50 * x0 - 8000) / 100;
            for (int32_t r = 0; r < a && y0 + r < kScreenHeight; ++r)
                for (int32_t c = 0; c < a && x0 + c < kScreenWidth; ++c)
                    lookup[kScreenWidth * (y0 + r) + x0 + c] = kScreenWidth * (sy + r) + sx + c;
        }
    }
    return 1;
}

void mosaic(const unsigned char *src, unsigned char *dst) {
    for (int i = 0; i < kScreenBytes; ++i) dst[i] = src[lookup[i]];
}

const int32_t *mosaic_lookup() {
    return lookup;
}

void halftone_init(int32_t width, int32_t height) {
    xk = width;
    yk = height;
    // Distance code: 256/3 units per pixel of distance from the centre, offset by a quarter
    // pixel, truncated; -1 beyond 3.5 pixels.
    for (int r = 0; r < kKernel; ++r) {
        for (int c = 0; c < kKernel; ++c) {
            const double d = std::sqrt(static_cast<double>((r - 3) * (r - 3) + (c - 3) * (c - 3)));
            dist[r][c] = d > 3.5 ? -1 : static_cast<int32_t>((d + 0.25) * 85.33333333333333);
        }
    }
}

int32_t halftone_dist(int r, int c) {
    if (r < 0 || r >= kKernel || c < 0 || c >= kKernel) return -1;
    return dist[r][c];
}

void halftone(unsigned char *dst, const unsigned char *src, int32_t k) {
    if (xk <= 0 || yk <= 0) return;
    int32_t ramp[256] = {}; // soft rim: (256 (85 - n)) div 85, only entries 0..84 used
    for (int n = 0; n < kRampSteps; ++n) ramp[n] = (256 * (kRampSteps - n)) / kRampSteps;
    unsigned char thr[256]; // dot size code per brightness: min(255, v k div 255)
    for (int v = 0; v < 256; ++v) {
        const int64_t o = static_cast<int64_t>(v) * k / 255;
        thr[v] = static_cast<unsigned char>(std::clamp<int64_t>(o, 0, 255)); // k < 0: no dots
    }

    const auto pixel = [](int64_t x, int64_t y) { return y * xk + x; };
    const auto inside = [](int64_t x, int64_t y) { return x >= 0 && x < xk && y >= 0 && y < yk; };
    int row = 0;
    for (int64_t yc = 0; yc < yk; yc += 5, ++row) {
        for (int64_t xc = (row % 2) ? 3 : 0; xc < xk; xc += 6) {
            int32_t sum = 0, count = 0;
            const int64_t sample[4][2] = {{xc - 3, yc - 3}, {xc, yc - 3}, {xc - 3, yc}, {xc, yc}};
            for (const auto &s : sample) {
                if (!inside(s[0], s[1])) continue;
                sum += src[pixel(s[0], s[1])];
                ++count;
            }
            const int32_t o = thr[sum / count]; // count >= 1: the centre is always inside
            if (o <= 3) continue;
            for (int r = 0; r < kKernel; ++r) {
                for (int c = 0; c < kKernel; ++c) {
                    const int32_t d = dist[r][c];
                    const int64_t x = xc - 3 + c, y = yc - 3 + r;
                    if (d == -1 || !inside(x, y)) continue;
                    unsigned char &p = dst[pixel(x, y)];
                    if (d < o)
                        p = 255;
                    else if (d < o + kRampSteps)
                        p = static_cast<unsigned char>(std::min(255, p + ramp[d - o]));
                }
            }
        }
    }
}
