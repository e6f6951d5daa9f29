// Moving-average blur: a running sum over values divided by the filter length beforehand, so the
// cost per pixel does not depend on the length.
#include "effects/maf.h"

#include <algorithm>
#include <cstddef>

int32_t maf_divtable[kMafLengths * 256];

namespace {

// Filters n pixels of one line, consecutive pixels step bytes apart, into out (same step).
// o[k] = s[max(0, k - g + 1)] + ... + s[min(n - 1, k + h)] with s the pre-divided pixels:
// the window is cut short at the line's ends and not renormalised (the picture fades there).
//
// Over k the entering pixel k + h exists while k < n - h and the leaving pixel k - g while
// k >= g; for L <= n this is exactly: add only for k < g, add and subtract up to n - h - 1,
// subtract only up to n - 1. A length above n (outside the show) only widens the
// middle stretch where nothing enters or leaves, and never reads past the line.
void filter_line(const unsigned char *in, unsigned char *out, int32_t n, int32_t step,
                 const int32_t *div, int32_t h, int32_t g) {
    const int32_t enter_end = std::max(0, n - h); // k < enter_end: pixel k + h enters
    const int32_t leave_start = std::min(g, n);   // k >= leave_start: pixel k - g leaves
    const auto at = [&](int32_t m) { return in[static_cast<std::ptrdiff_t>(m) * step]; };
    int32_t sum = 0;
    for (int32_t m = 0; m < std::min(h, n); ++m) sum += div[at(m)];
    int32_t k = 0;
    const int32_t first_end = std::min(enter_end, leave_start);
    for (; k < first_end; ++k) {
        sum += div[at(k + h)];
        out[static_cast<std::ptrdiff_t>(k) * step] = static_cast<unsigned char>(sum);
    }
    for (; k < enter_end; ++k) { // both (L <= n)
        sum += div[at(k + h)] - div[at(k - g)];
        out[static_cast<std::ptrdiff_t>(k) * step] = static_cast<unsigned char>(sum);
    }
    for (; k < leave_start; ++k) // neither (L > n)
        out[static_cast<std::ptrdiff_t>(k) * step] = static_cast<unsigned char>(sum);
    for (; k < n; ++k) {
        sum -= div[at(k - g)];
        out[static_cast<std::ptrdiff_t>(k) * step] = static_cast<unsigned char>(sum);
    }
}

bool length_ok(int32_t L) {
    return L >= 0 && L < kMafLengths;
}

} // namespace

void init_maf() {
    for (int v = 0; v < 256; ++v) {
        maf_divtable[v] = 255; // row 0: every entry 255 (adding and subtracting it cancels)
        for (int L = 1; L < kMafLengths; ++L) maf_divtable[256 * L + v] = v / L;
    }
}

void vert_maf(const unsigned char *src, unsigned char *dst, int32_t sx, int32_t sy, int32_t dx,
              int32_t dy, int32_t width, int32_t height, int32_t pitch, int32_t /*extra*/,
              int32_t L) {
    if (!length_ok(L) || width <= 0 || height <= 0) return;
    const int32_t h = L / 2, g = L - h;
    const int32_t *div = maf_divtable + 256 * L;
    const unsigned char *in = src + static_cast<std::ptrdiff_t>(sy) * pitch + sx;
    unsigned char *out = dst + static_cast<std::ptrdiff_t>(dy) * pitch + dx;

    // All columns of a block advance together, row by row: the same sums as one column at a
    // time, in the order the rows lie in memory.
    constexpr int32_t kBlock = 512;
    int32_t sums[kBlock];
    const int32_t enter_end = std::max(0, height - h);
    const int32_t leave_start = std::min(g, height);
    for (int32_t c0 = 0; c0 < width; c0 += kBlock) {
        const int32_t w = std::min(kBlock, width - c0);
        const auto row_in = [&](int32_t m) {
            return in + static_cast<std::ptrdiff_t>(m) * pitch + c0;
        };
        for (int32_t c = 0; c < w; ++c) sums[c] = 0;
        for (int32_t m = 0; m < std::min(h, height); ++m) {
            const unsigned char *r = row_in(m);
            for (int32_t c = 0; c < w; ++c) sums[c] += div[r[c]];
        }
        for (int32_t k = 0; k < height; ++k) {
            unsigned char *o = out + static_cast<std::ptrdiff_t>(k) * pitch + c0;
            const bool enters = k < enter_end, leaves = k >= leave_start;
            if (enters && leaves) {
                const unsigned char *e = row_in(k + h), *l = row_in(k - g);
                for (int32_t c = 0; c < w; ++c) {
                    sums[c] += div[e[c]] - div[l[c]];
                    o[c] = static_cast<unsigned char>(sums[c]);
                }
            } else if (enters) {
                const unsigned char *e = row_in(k + h);
                for (int32_t c = 0; c < w; ++c) {
                    sums[c] += div[e[c]];
                    o[c] = static_cast<unsigned char>(sums[c]);
                }
            } else if (leaves) {
                const unsigned char *l = row_in(k - g);
                for (int32_t c = 0; c < w; ++c) {
                    sums[c] -= div[l[c]];
                    o[c] = static_cast<unsigned char>(sums[c]);
                }
            } else {
                for (int32_t c = 0; c < w; ++c) o[c] = static_cast<unsigned char>(sums[c]);
            }
        }
    }
}

void horiz_maf(const unsigned char *src, unsigned char *dst, int32_t sx, int32_t sy, int32_t dx,
               int32_t dy, int32_t width, int32_t height, int32_t pitch, int32_t /*extra*/,
               int32_t L) {
    if (!length_ok(L) || width <= 0 || height <= 0) return;
    const int32_t h = L / 2, g = L - h;
    const int32_t *div = maf_divtable + 256 * L;
    for (int32_t y = 0; y < height; ++y)
        filter_line(src + static_cast<std::ptrdiff_t>(sy + y) * pitch + sx,
                    dst + static_cast<std::ptrdiff_t>(dy + y) * pitch + dx, width, 1, div, h, g);
}
