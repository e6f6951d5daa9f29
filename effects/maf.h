// Moving-average (box) blur along columns or rows, as a running sum of pre-divided values.
#pragma once

#include <cstdint>

constexpr int kMafLengths = 640; // filter lengths 0 to 639

// maf_divtable[256 L + v] = v div L for L >= 1; row 0 is all 255.
extern int32_t maf_divtable[kMafLengths * 256];

// Fills maf_divtable.
void init_maf();

// Blur of the width x height rectangle at (sx, sy) of src into the rectangle at (dx, dy) of dst,
// both with pitch bytes per row; extra is accepted and not read. Output pixel k of a line is the
// sum of the pre-divided pixels k - g + 1 .. k + h (h = L div 2, g = L - h), the pixels outside
// the line counting as 0. vert_maf filters the columns, horiz_maf the rows. src and dst must not
// overlap. A length outside 0..639 writes nothing.
void vert_maf(const unsigned char *src, unsigned char *dst, int32_t sx, int32_t sy, int32_t dx,
              int32_t dy, int32_t width, int32_t height, int32_t pitch, int32_t extra, int32_t L);
void horiz_maf(const unsigned char *src, unsigned char *dst, int32_t sx, int32_t sy, int32_t dx,
               int32_t dy, int32_t width, int32_t height, int32_t pitch, int32_t extra, int32_t L);
