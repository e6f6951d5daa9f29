// Moving-average blur: a running sum over values divided by the filter length beforehand, so the
// cost per pixel does not depend on the length.
#include "effects/maf.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

int32_t maf_divtable[kMafLengths * 256];

namespace {

// The sums are kept in bytes with wrap-around: every output is a window sum between 0 and 255,
// so the sum modulo 256 is the sum itself, whatever the order of the additions and subtractions.
// (The L = 0 row of 255s adds and removes the same value.)

constexpr int32_t kBlock = 64; // columns filtered together by vert_maf
unsigned char vert_ring[kMafLengths + 1][kBlock];

// Row L of maf_divtable as bytes (every entry is at most 255).
void byte_row(int32_t L, unsigned char *div8) {
    for (int v = 0; v < 256; ++v) div8[v] = static_cast<unsigned char>(maf_divtable[256 * L + v]);
}

void add_row(unsigned char *sums, const unsigned char *row) {
    for (int32_t c = 0; c < kBlock; ++c) sums[c] = static_cast<unsigned char>(sums[c] + row[c]);
}
void sub_row(unsigned char *sums, const unsigned char *row) {
    for (int32_t c = 0; c < kBlock; ++c) sums[c] = static_cast<unsigned char>(sums[c] - row[c]);
}

// Filters one row of n pixels as a running sum: add the pixel entering the window, subtract
// the one leaving it. o[k] = s[max(0, k - g + 1)] + ... + s[min(n - 1, k + h)] with s the divided
// pixels: the window is cut short at the line's ends and not renormalised (the picture fades
// there). The entering pixel k + h exists while k < n - h and the leaving pixel k - g while
// k >= g; a length above n (outside the show) only leaves a stretch in the middle where
// nothing enters or leaves, and never reads past the line.
void filter_line(const unsigned char *in, unsigned char *out, int32_t n, const unsigned char *div8,
                 int32_t h, int32_t g) {
    const int32_t enter_end = std::max(0, n - h);
    const int32_t leave_start = std::min(g, n);
    unsigned char sum = 0;
    for (int32_t m = 0; m < std::min(h, n); ++m)
        sum = static_cast<unsigned char>(sum + div8[in[m]]);
    for (int32_t k = 0; k < n; ++k) {
        if (k < enter_end) sum = static_cast<unsigned char>(sum + div8[in[k + h]]);
        if (k >= leave_start) sum = static_cast<unsigned char>(sum - div8[in[k - g]]);
        out[k] = sum;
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
    const int32_t h = L / 2, g = L - h, n = height;
    unsigned char div8[256];
    byte_row(L, div8);
    const unsigned char *in = src + static_cast<std::ptrdiff_t>(sy) * pitch + sx;
    unsigned char *out = dst + static_cast<std::ptrdiff_t>(dy) * pitch + dx;

    // All columns of a block of kBlock advance together, row by row: the same sums as one column
    // at a time. Each source row is divided once, when it enters, into a ring of L + 1 rows, and
    // taken from there again when it leaves the window L rows later.
    const int32_t ring_rows = L + 1;
    const int32_t enter_end = std::max(0, n - h); // k < enter_end: row k + h enters
    const int32_t leave_start = std::min(g, n);   // k >= leave_start: row k - g leaves
    for (int32_t c0 = 0; c0 < width; c0 += kBlock) {
        const int32_t w = std::min(kBlock, width - c0);
        const auto slot = [&](int32_t m) { return vert_ring[m % ring_rows]; };
        const auto enter = [&](int32_t m) {
            const unsigned char *row = in + static_cast<std::ptrdiff_t>(m) * pitch + c0;
            unsigned char *r = slot(m);
            for (int32_t c = 0; c < w; ++c) r[c] = div8[row[c]];
        };
        unsigned char sums[kBlock] = {};
        for (int32_t m = 0; m < std::min(h, n); ++m) {
            enter(m);
            add_row(sums, slot(m));
        }
        for (int32_t k = 0; k < n; ++k) {
            if (k < enter_end) {
                enter(k + h);
                add_row(sums, slot(k + h));
            }
            if (k >= leave_start) sub_row(sums, slot(k - g));
            std::memcpy(out + static_cast<std::ptrdiff_t>(k) * pitch + c0, sums,
                        static_cast<size_t>(w));
        }
    }
}

void horiz_maf(const unsigned char *src, unsigned char *dst, int32_t sx, int32_t sy, int32_t dx,
               int32_t dy, int32_t width, int32_t height, int32_t pitch, int32_t /*extra*/,
               int32_t L) {
    if (!length_ok(L) || width <= 0 || height <= 0) return;
    const int32_t h = L / 2, g = L - h, n = width;
    unsigned char div8[256];
    byte_row(L, div8);
    for (int32_t y = 0; y < height; ++y)
        filter_line(src + static_cast<std::ptrdiff_t>(sy + y) * pitch + sx,
                    dst + static_cast<std::ptrdiff_t>(dy + y) * pitch + dx, n, div8, h, g);
}
