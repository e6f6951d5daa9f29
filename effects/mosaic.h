// Mosaic (square tiles showing pieces of the picture's middle) and halftone (a staggered grid of
// soft white dots sized by brightness). Prepared by the show at start-up; not drawn by it.
#pragma once

#include <cstdint>

// Builds the mosaic source map for tiles of a x a pixels. a outside 1..150 is refused: returns 0
// and leaves the map as it was. Returns 1 when the map was built.
int32_t mosaic_init(int32_t a);

// dst[i] = src[source map i] for all 64000 pixels. src and dst are different buffers.
// Before any mosaic_init the map is all 0 (every pixel reads src[0]).
void mosaic(const unsigned char *src, unsigned char *dst);

// Read access to the mosaic source map (64000 entries).
const int32_t *mosaic_lookup();

// Stores the picture size (width is also the row pitch) and builds the 7 x 7 dot kernel.
void halftone_init(int32_t xk, int32_t yk);

// Distance code of kernel cell (row r, column c), -1 outside the dot; r and c from 0 to 6.
int32_t halftone_dist(int r, int c);

// Adds the dots for src onto dst (pictures of the halftone_init size); k is the gain of
// brightness to dot size, 256 about one to one.
void halftone(unsigned char *dst, const unsigned char *src, int32_t k);
