// Rotozoom feedback filter and its fixed-point rotate-and-scale copy.
#include "effects/kokko.h"

#include <algorithm>
#include <cmath>
#include <cstring>

unsigned char kerto_taulu1[kCombineTableSize];
unsigned char kerto_taulu2[kCombineTableSize];
unsigned char kerto_taulu3[kCombineTableSize];
int32_t kertaa_320[256];
unsigned char old_screen[kScreenBytes];

namespace {

// 1 until the first filter_kokko of the run has built the tables and cleared old_screen.
int32_t first = 1;

constexpr double kHalfDegree = 0.008726646259971648; // pi / 360: theta = (2 angle) x this

// 8.8 fixed point: the fixed point of the rotation, column 160 and row 120 (not the centre row
// 100), and the source frame's extent.
constexpr int32_t kFixedX = 160 * 256; // 40960
constexpr int32_t kFixedY = 120 * 256; // 30720
constexpr int32_t kRowLimit = 51199;   // last Y accepted; Y = 0 (row 0, fraction 0) is refused
constexpr int32_t kColumnLimit = kScreenWidth * 256; // X from 0 to 81919

// The range of j in [0, width) where lo <= a + d j <= hi, as [*first, *last) (empty when
// *first >= *last). The coordinates are linear in j, so each row needs no test per pixel.
void linear_range(int64_t a, int64_t d, int64_t lo, int64_t hi, int64_t width, int64_t *first,
                  int64_t *last) {
    if (d == 0) {
        *first = 0;
        *last = (a >= lo && a <= hi) ? width : 0;
        return;
    }
    if (d < 0) { // mirror: lo <= a + d j <= hi  <=>  -hi <= -a + (-d) j <= -lo
        const int64_t lo2 = -hi, hi2 = -lo;
        a = -a, d = -d, lo = lo2, hi = hi2;
    }
    // Smallest j with a + d j >= lo, largest with a + d j <= hi (floor division for d > 0).
    const auto floor_div = [](int64_t n, int64_t m) {
        return n >= 0 ? n / m : -((-n + m - 1) / m);
    };
    *first = std::max<int64_t>(0, -floor_div(a - lo, d));
    *last = std::min<int64_t>(width, floor_div(hi - a, d) + 1);
}

} // namespace

void init_filter() {
    for (int o = 0; o < 256; ++o) {
        for (int n = 0; n < 256; ++n) {
            const int i = 256 * o + n;
            kerto_taulu2[i] = static_cast<unsigned char>(o / 2 + n / 2);
            const int t1 = (90 * o) / 100 + n / 5; // up to 229 + 51 = 280: the only one that clamps
            kerto_taulu1[i] = static_cast<unsigned char>(t1 < 255 ? t1 : 255);
            kerto_taulu3[i] = static_cast<unsigned char>((90 * o) / 100 + n / 10);
        }
    }
    for (int k = 0; k < 256; ++k) kertaa_320[k] = kScreenWidth * k;
}

void clear_old_kokko() {
    std::memset(old_screen, 0, sizeof old_screen);
}

void zoom(unsigned char *dst, const unsigned char *src, int32_t width, int32_t height,
          int32_t xstep, int32_t ystep, int32_t angle) {
    if (height <= 0 || width <= 0) return;
    const double theta = (2.0 * angle) * kHalfDegree;
    // Each step truncates towards zero (double to int conversion).
    const int32_t dxc = static_cast<int32_t>(xstep * std::cos(theta));
    const int32_t dyc = static_cast<int32_t>(std::sin(-theta) * ystep);
    const int32_t dxr = static_cast<int32_t>(std::sin(theta) * xstep);
    const int32_t dyr = static_cast<int32_t>(ystep * std::cos(theta));
    // Coordinates are taken in 64 bits: for the show's steps they equal the 32-bit sums, and
    // no step can make them wrap.
    const int64_t x0 = kFixedX - 160 * static_cast<int64_t>(dxc) - 120 * static_cast<int64_t>(dxr);
    const int64_t y0 = kFixedY - 160 * static_cast<int64_t>(dyc) - 120 * static_cast<int64_t>(dyr);

    for (int32_t i = 0; i < height; ++i) {
        unsigned char *out = dst + static_cast<size_t>(i) * static_cast<size_t>(width);
        const int64_t xr = x0 + static_cast<int64_t>(i) * dxr,
                      yr = y0 + static_cast<int64_t>(i) * dyr;
        // The row test takes Y from 1 to 51199 only: Y = 0 is refused, so that a destination
        // row whose source would be row 0 keeps its value (with a unit step, row 0). A source
        // column outside 0..319 is skipped the same way: the destination pixel keeps its value.
        // The show's settings never get there (they read columns 2 to 315).
        int64_t jy0, jy1, jx0, jx1;
        linear_range(yr, dyc, 1, kRowLimit, width, &jy0, &jy1);
        linear_range(xr, dxc, 0, kColumnLimit - 1, width, &jx0, &jx1);
        const int64_t j0 = std::max(jy0, jx0), j1 = std::min(jy1, jx1);
        if (j0 >= j1) continue;
        int64_t x = xr + j0 * dxc, y = yr + j0 * dyc; // inside the range: x, y >= 0
        if (dyc == 0) { // no turn: one source row for the whole destination row
            const unsigned char *row = src + kertaa_320[y >> 8];
            for (int64_t j = j0; j < j1; ++j, x += dxc) out[j] = row[x >> 8];
        } else {
            // A small turn keeps the source row for many pixels in a row: copy run by run, each
            // run ending where Y >> 8 changes (the same pixels as stepping Y per pixel).
            for (int64_t j = j0; j < j1;) {
                const int64_t frac = y & 255;
                const int64_t run = dyc > 0 ? (255 - frac) / dyc + 1 : frac / -dyc + 1;
                const int64_t end = std::min(j1, j + run);
                const unsigned char *row = src + kertaa_320[y >> 8];
                for (; j < end; ++j, x += dxc) out[j] = row[x >> 8];
                y += run * dyc;
            }
        }
    }
}

void filter_kokko(unsigned char *buf, int32_t /*t: accepted, not used*/, int32_t step,
                  int32_t angle, int32_t table) {
    filter_kokko_skip();
    const unsigned char *combine = table == 0   ? kerto_taulu1
                                   : table == 1 ? kerto_taulu2
                                                : kerto_taulu3;
    for (int p = 0; p < kScreenBytes; ++p) buf[p] = combine[256 * old_screen[p] + buf[p]];
    zoom(old_screen, buf, kScreenWidth, kScreenHeight, step, step, angle);
}

void kokko_save(kokko_state *out) {
    std::memcpy(out->old_screen, old_screen, sizeof old_screen);
    out->first = first;
}

void kokko_restore(const kokko_state &in) {
    std::memcpy(old_screen, in.old_screen, sizeof old_screen);
    first = in.first;
}

void filter_kokko_skip() {
    if (first) {
        init_filter();
        clear_old_kokko();
        first = 0;
    }
}
