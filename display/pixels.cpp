#include "display/pixels.h"

void koelli_convert_8(uint32_t *dst, const uint8_t *src, int n, const uint32_t *palette) {
    for (int i = 0; i < n; ++i) dst[i] = palette[src[i]];
}

void koelli_convert_swap32(uint32_t *dst, const uint32_t *src, int n) {
    // The words are read in the machine's (little-endian) order: byte 0 is the low byte.
    // The alpha byte is dropped on purpose; the upload then carries alpha 0.
    for (int i = 0; i < n; ++i) {
        const uint32_t w = src[i];
        dst[i] = ((w & 0xff) << 16) + ((w >> 16) & 0xff) + (w & 0xff00);
    }
}
