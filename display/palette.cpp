#include "display/palette.h"

namespace {

// Packed entries: red + green*256 + blue*65536 + 255*16777216, i.e. bytes R, G, B, A in memory.
uint32_t palette[kPaletteEntries];

// burnpalette's own work table (red, green, blue, and a fourth byte never written). It lives
// beside the packed entries and keeps its values from one call to the next.
unsigned char pal[kPaletteEntries][4];

constexpr uint32_t kAlphaOpaque = 0xffu << 24;

} // namespace

void koelli_palette(int index, int r, int g, int b) {
    // Taken as unsigned, so negative indexes fall outside like those above 255.
    if (static_cast<unsigned>(index) > 255u) return;
    palette[index] = (static_cast<uint32_t>(r) & 0xff) | ((static_cast<uint32_t>(g) & 0xff) << 8) |
                     ((static_cast<uint32_t>(b) & 0xff) << 16) | kAlphaOpaque;
}

void burnpalette(int slope, int offset) {
    // Entry i = clamp(i * slope - offset, 0, 255), as a running sum in 32-bit integers.
    int v = -offset;
    for (int i = 0; i < kPaletteEntries; ++i) {
        const int c = v > 255 ? 255 : (v < 0 ? 0 : v);
        pal[i][0] = pal[i][1] = pal[i][2] = static_cast<unsigned char>(c);
        v += slope;
    }
    for (int i = 0; i < kPaletteEntries; ++i) koelli_palette(i, pal[i][0], pal[i][1], pal[i][2]);
}

const uint32_t *koelli_palette_entries() {
    return palette;
}
