// Rotozoom feedback filter and its fixed-point rotate-and-scale copy.
#include "effects/kokko.h"

#include <cmath>
#include <cstring>

unsigned char kerto_taulu1[kCombineTableSize];
unsigned char kerto_taulu2[kCombineTableSize];
unsigned char kerto_taulu3[kCombineTableSize];
int32_t kertaa_320[256];
unsigned char old_screen[kScreenBytes];

namespace {

constexpr double kHalfDegree = 0.008726646259971648; // pi / 360: theta = (2 angle) x this

// 8.8 fixed point: the fixed point of the rotation, column 160 and row 120 (not the centre row
// 100), and the source frame's extent.
constexpr int32_t kFixedX = 160 * 256; // 40960
constexpr int32_t kFixedY = 120 * 256; // 30720
constexpr int32_t kRowLimit = 51199;   // last Y accepted; Y = 0 (row 0, fraction 0) is refused
constexpr uint32_t kColumnLimit = kScreenWidth * 256;

// 32-bit two's complement sum: the coordinates wrap like the original 32-bit arithmetic
// instead of overflowing (only steps far outside the show's can get there).
inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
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
    const int32_t x0 = wrap_add(kFixedX, -wrap_add(wrap_mul(160, dxc), wrap_mul(120, dxr)));
    const int32_t y0 = wrap_add(kFixedY, -wrap_add(wrap_mul(160, dyc), wrap_mul(120, dyr)));

    int32_t xrow = x0, yrow = y0;
    for (int32_t i = 0; i < height; ++i) {
        unsigned char *out = dst + static_cast<size_t>(i) * static_cast<size_t>(width);
        int32_t x = xrow, y = yrow;
        for (int32_t j = 0; j < width; ++j) {
            // Row test as the filter always had it (1..51199). A source column outside 0..319
            // is skipped the same way: the destination pixel keeps its value. The show's
            // settings never get there (they read columns 2 to 315).
            if (static_cast<uint32_t>(wrap_add(y, -1)) < static_cast<uint32_t>(kRowLimit) &&
                static_cast<uint32_t>(x) < kColumnLimit)
                out[j] = src[kertaa_320[y >> 8] + (x >> 8)];
            x = wrap_add(x, dxc);
            y = wrap_add(y, dyc);
        }
        xrow = wrap_add(xrow, dxr);
        yrow = wrap_add(yrow, dyr);
    }
}

void filter_kokko(unsigned char *buf, int32_t /*t: accepted, not used*/, int32_t step,
                  int32_t angle, int32_t table) {
    static int32_t first = 1;
    if (first) {
        init_filter();
        clear_old_kokko();
        first = 0;
    }
    const unsigned char *combine = table == 0   ? kerto_taulu1
                                   : table == 1 ? kerto_taulu2
                                                : kerto_taulu3;
    for (int p = 0; p < kScreenBytes; ++p) buf[p] = combine[256 * old_screen[p] + buf[p]];
    zoom(old_screen, buf, kScreenWidth, kScreenHeight, step, step, angle);
}
