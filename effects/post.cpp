// Post effects: block brightening, film-wear noise and the film strip.
#include "effects/post.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/catalogue.h"
#include "effects/frame.h"

namespace {

constexpr int kSampleStep = 3;     // blox samples every third row and column
constexpr int kDirtSide = 4;       // the dirt masks are 4 x 4
constexpr int kStampRange = 62720; // stamp offsets 0..62719: the 4 x 4 stamp stays in the frame
constexpr int kFilmLeft = 34, kFilmRight = 286; // picture columns 34..285
constexpr int kFilmTop = 9, kFilmBottom = 191;  // source rows shown
constexpr int kHoleRows = 20;
constexpr unsigned char kHole = 255;

// Remainder that is never negative (equal to % for the non-negative values of the show).
int64_t wrap(int64_t v, int64_t m) {
    const int64_t r = v % m;
    return r < 0 ? r + m : r;
}

} // namespace

void blox(unsigned char *buf, int32_t a, int32_t b, int32_t c) {
    if (a < 1) return; // would never leave the cell loop
    // Cells do not overlap and each is sampled inside itself, so all cells of a cell row can be
    // measured first and then changed together, row by row: the same result as cell by cell.
    unsigned char plus[kScreenWidth], minus[kScreenWidth]; // per column: what its cell adds
    // Loop positions in 64 bits so a huge cell size cannot overflow them.
    for (int64_t y0 = 0; y0 < kScreenHeight; y0 += a) {
        const int64_t y1 = std::min<int64_t>(y0 + a, kScreenHeight);
        for (int64_t x0 = 0; x0 < kScreenWidth; x0 += a) {
            // Cells are cut at column 319 so a size that does not divide 320 never spills into
            // the next row (or past the frame's end); the show's 20 and 32 divide it.
            const int64_t x1 = std::min<int64_t>(x0 + a, kScreenWidth);
            int64_t sum = 0, count = 0;
            for (int64_t y = y0; y < y1; y += kSampleStep)
                for (int64_t x = x0; x < x1; x += kSampleStep, ++count)
                    sum += buf[y * kScreenWidth + x];
            // Truncating divisions as in 32-bit integer arithmetic (64 bits only so no product
            // overflows). The pixel becomes min(255, p + v + c); it is also kept from going
            // below 0, which only a negative b or c (never the show's) could ask for.
            const int64_t add = std::clamp<int64_t>((sum * b / 255) / count + c, -255, 255);
            for (int64_t x = x0; x < x1; ++x) {
                plus[x] = static_cast<unsigned char>(add > 0 ? add : 0);
                minus[x] = static_cast<unsigned char>(add < 0 ? -add : 0);
            }
        }
        for (int64_t y = y0; y < y1; ++y) {
            unsigned char *row = buf + y * kScreenWidth;
            for (int x = 0; x < kScreenWidth; ++x) {
                int v = row[x] + plus[x];
                v = v > 255 ? 255 : v;
                v -= minus[x];
                row[x] = static_cast<unsigned char>(v < 0 ? 0 : v);
            }
        }
    }
}

void noise(unsigned char *buf, int32_t t) {
    // Integer terms in 64 bits and remainders made non-negative: identical to the 32-bit values
    // for the show's t (0..12852), and never an index outside the frame for any other t.
    const int64_t tt = t;

    // Scratch: shown while t div 50 is odd, skipping every fifteenth frame.
    if ((tt / 50) % 2 != 0 && tt % 15 != 0) {
        const int32_t x =
            static_cast<int32_t>(320.0 * std::sin(0.05 * t) + 320.0) % kScreenWidth; // double
        for (int y = 0; y < kScreenHeight; ++y) buf[y * kScreenWidth + x] >>= 1;
    }

    // Specks.
    const int64_t m = 10 + (tt / 20) % 10;
    for (int64_t j = 0; j < m; ++j) {
        const int64_t x = wrap(tt * tt + j * j + 19 * j, kScreenWidth);
        const int64_t y = wrap(x + 17 * tt + 10 * j, kScreenHeight);
        buf[y * kScreenWidth + x] >>= 1;
    }

    // Dirt stamp: 13 t t + 1000 is an integer sum made double, plus 500 sin(t) in radians,
    // truncated. Done on doubles throughout so that no t can overflow; exact for the show's t.
    // (13 t t in double is exact while it stays below 2^53, far beyond the show's t.)
    const double sum = 13.0 * static_cast<double>(tt * tt) + 1000.0;
    const double o_real = std::fmod(std::trunc(sum + 500.0 * std::sin(static_cast<double>(t))),
                                    static_cast<double>(kStampRange));
    const int64_t o = wrap(static_cast<int64_t>(o_real), kStampRange);
    const unsigned char *mask = tt % 3 == 0 ? dirt : dirt2;
    for (int r = 0; r < kDirtSide; ++r)
        for (int c = 0; c < kDirtSide; ++c)
            if (mask[kDirtSide * r + c])
                buf[o + kScreenWidth * r + c] = 0; // may run into the next row
}

void filmi(unsigned char *dst, const unsigned char *src, float s) {
    // The product is single precision, then truncated. A position outside the range the show
    // uses (negative, or s x 200 beyond 32 bits) still gives an offset within 0..199.
    const float scaled = s * 200.0f;
    int32_t off = 0;
    if (scaled > -2147483648.0f && scaled < 2147483648.0f)
        off = static_cast<int32_t>(wrap(static_cast<int32_t>(scaled), kScreenHeight));

    for (int i = 0; i < kScreenHeight; ++i) {
        unsigned char *out = dst + i * kScreenWidth;
        const int pos = i + off;
        const int b = pos % kScreenHeight;
        if (b >= kFilmTop && b <= kFilmBottom)
            std::memcpy(out + kFilmLeft, src + b * kScreenWidth + kFilmLeft,
                        kFilmRight - kFilmLeft);
        else
            std::memset(out + kFilmLeft, 0, kFilmRight - kFilmLeft);
        std::memset(out, 0, kFilmLeft);
        std::memset(out + kFilmRight, 0, kScreenWidth - kFilmRight);
        if ((pos / kHoleRows) % 2 != 0) {
            // First and last row of a hole are two pixels narrower.
            const int e = (pos % kHoleRows == 0 || pos % kHoleRows == kHoleRows - 1) ? 1 : 0;
            std::memset(out + 6 + e, kHole, 22 - 2 * e);   // columns 6 + e .. 27 - e
            std::memset(out + 292 + e, kHole, 22 - 2 * e); // columns 292 + e .. 313 - e
        }
    }
}
