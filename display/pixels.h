// Pixel conversions into the display's 32-bit staging buffer. Pure functions, no OpenGL.
#pragma once

#include <cstdint>

// 8-bit frame: dst[i] = palette[src[i]] for n pixels.
void koelli_convert_8(uint32_t *dst, const uint8_t *src, int n, const uint32_t *palette);

// 32-bit frame with the channel-swap flag: each word w (little-endian) becomes
// ((w & 0xff) << 16) + ((w >> 16) & 0xff) + (w & 0xff00): first and third bytes
// exchanged, the fourth byte cleared.
void koelli_convert_swap32(uint32_t *dst, const uint32_t *src, int n);
