// Text overlay: ORs one strip of the catalogue's text picture onto a frame buffer, trembling by
// one row (random) and one column (every other 32 frame-clock units).
#pragma once

#include <cstdint>

#include "data/catalogue.h" // kTextStrips

// Draws strip (0..10) with its top-left corner at column x, row y of dst (64000 bytes) at frame
// clock t. One pt_rand() draw per call. Pixels that would land outside the 320 x 200 frame are not
// drawn; an invalid strip draws nothing.
void text_put(unsigned char *dst, int32_t x, int32_t y, int32_t strip, int32_t t);
