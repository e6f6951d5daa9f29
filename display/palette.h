// The 256-entry palette through which 8-bit frames are shown.
#pragma once

#include <cstdint>

constexpr int kPaletteEntries = 256;

// Entry index becomes red + green*256 + blue*65536 + 255*16777216 (low 8 bits of each);
// an index outside 0..255 is ignored.
void koelli_palette(int index, int r, int g, int b);

// Fills all entries with the grey ramp clamp(i*slope - offset, 0, 255).
void burnpalette(int slope, int offset);

// Read access to the packed entries (bytes red, green, blue, alpha in memory).
const uint32_t *koelli_palette_entries();
