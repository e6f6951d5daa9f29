// Post effects run on the finished picture: block brightening, film-wear noise, film strip.
#pragma once

#include <cstdint>

// Brightens buf cell by cell: cells of a x a pixels, each pixel += (sampled sum x b div 255) div
// samples + c, saturating at 255. Cells are clipped at the frame's right and bottom edges; a cell
// size below 1 does nothing.
void blox(unsigned char *buf, int32_t a, int32_t b, int32_t c);

// Film wear at frame clock t: a dark scratch column, darkened specks and a black dirt stamp.
void noise(unsigned char *buf, int32_t t);

// Frames src into dst (every byte of dst written) as a film strip scrolled to position s, in
// picture heights. dst and src are different 64000-byte buffers.
void filmi(unsigned char *dst, const unsigned char *src, float s);
