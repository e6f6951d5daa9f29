// Text rendering for the visual generator, through FreeType from a font that Debian packages.
#pragma once

#include <vector>

namespace vis {

// An 8-bit coverage image, row-major.
struct bitmap {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    unsigned char at(int x, int y) const { return px[y * w + x]; }
};

// The fonts used; the generator stops with a message when one is missing.
extern const char *const kTitleFont; // condensed capitals
extern const char *const kTypeFont;  // typewriter

// Renders one line of text, anti-aliased, at the given pixel size with extra spacing (pixels)
// between letters. The result is cropped to the ink. Returns an empty bitmap (w == 0) after
// printing a message if the font cannot be used.
bitmap render_text(const char *font_path, int pixel_size, const char *text, int spacing = 0);

} // namespace vis
