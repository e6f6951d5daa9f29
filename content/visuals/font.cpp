/*
 * Renders one line of text through FreeType into an 8-bit coverage bitmap cropped to its ink.
 * place_glyphs opens the library and face, lays each character's rendered glyph at its pen
 * position with kerning and extra spacing, and closes everything again. render_text then scans
 * those glyphs for the ink box and copies them into a bitmap of exactly that size.
 */
#include "content/visuals/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdio>

namespace vis {

// Absolute paths; when a file is absent, render_text prints a message and returns an empty bitmap.
const char *const kTitleFont = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf";
const char *const kTypeFont = "/usr/share/fonts/opentype/courier-prime/Courier Prime Bold.otf";

namespace {

// A rendered glyph at its place on the line (x from the pen's start, y from the baseline).
struct placed_glyph {
    // The glyph bitmap's top-left corner: y is the negated bitmap_top, so ink above the baseline
    // has negative y; px is w by h, row-major.
    int x, y, w, h;
    std::vector<unsigned char> px;
};

// Renders every character of text with its advance, kerning and extra spacing; false after
// a message when FreeType, the font or a glyph fails.
bool place_glyphs(const char *font_path, int pixel_size, const char *text, int spacing,
                  std::vector<placed_glyph> *glyphs) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "assetgen: FreeType does not start\n");
        return false;
    }
    FT_Face face;
    if (FT_New_Face(lib, font_path, 0, &face)) {
        std::fprintf(stderr, "assetgen: cannot open font %s\n", font_path);
        FT_Done_FreeType(lib);
        return false;
    }
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, pixel_size);
    int pen = 0;
    FT_UInt prev = 0;
    bool kern = FT_HAS_KERNING(face);
    bool ok = true;
    for (const char *c = text; *c; c++) {
        FT_UInt gi = FT_Get_Char_Index(face, (unsigned char)*c);
        // Glyph index 0 means the character is missing, so kerning is only asked between two found
        // glyphs; the result is 26.6 fixed point, hence the shift by 6.
        if (kern && prev && gi) {
            FT_Vector d;
            FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &d);
            pen += int(d.x >> 6);
        }
        if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER)) {
            std::fprintf(stderr, "assetgen: cannot render '%c' from %s\n", *c, font_path);
            ok = false;
            break;
        }
        FT_GlyphSlot g = face->glyph;
        placed_glyph p{
            pen + g->bitmap_left, -g->bitmap_top, int(g->bitmap.width), int(g->bitmap.rows), {}};
        p.px.resize(size_t(p.w) * p.h);
        // Rows are read through pitch, since FreeType may pad each row beyond its width.
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                p.px[y * p.w + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        glyphs->push_back(std::move(p));
        // Spacing follows every glyph, the last too; cropping to ink hides that trailing gap.
        pen += int(g->advance.x >> 6) + spacing;
        prev = gi;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

} // namespace

bitmap render_text(const char *font_path, int pixel_size, const char *text, int spacing) {
    // Two passes: the first finds the ink box, the second draws into it.
    bitmap out;
    std::vector<placed_glyph> glyphs;
    if (!place_glyphs(font_path, pixel_size, text, spacing, &glyphs)) return out;
    // Sentinels: if no pixel has ink, x0 stays above x1.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const placed_glyph &p : glyphs)
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                if (p.px[y * p.w + x]) {
                    x0 = std::min(x0, p.x + x);
                    x1 = std::max(x1, p.x + x);
                    y0 = std::min(y0, p.y + y);
                    y1 = std::max(y1, p.y + y);
                }
    // For example, text of only spaces has no ink.
    if (x0 > x1) {
        std::fprintf(stderr, "assetgen: no ink in \"%s\"\n", text);
        return out;
    }
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    out.px.assign(size_t(out.w) * out.h, 0);
    for (const placed_glyph &p : glyphs)
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) {
                unsigned char v = p.px[y * p.w + x];
                if (!v) continue;
                // Shifts by the ink box's corner; overlapping glyphs keep the larger coverage
                // instead of summing, so a byte cannot overflow.
                unsigned char &d = out.px[(p.y + y - y0) * out.w + (p.x + x - x0)];
                d = std::max(d, v);
            }
    return out;
}

} // namespace vis
