#include "demo/maker_overlay.h"

#include "demo/timeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

maker_state state_of(bool paused, int32_t in, int32_t out, bool loop) {
    return maker_state{paused, true, loop, in, out};
}

TEST(MakerOverlay, LinesNameWhereTheShowIs) {
    const struct {
        maker_overlay_info info;
        const char *lines[kMakerOverlayLines];
    } cases[] = {
        {{205, 9230, 1.84f, state_of(true, -1, -1, false)},
         {"2.05  0:09.230  paused  frame 1.8 ms", "part 3 @2.00  clip match  speed 1.00",
          "tunnel on  filters none  factor 0.10", "trig none", "text 3 @2.00 no text"}},
        {{1840, 185123, -1, state_of(false, 1700, 1800, true)},
         {"18.40  3:05.123  playing", "part 76 @18.00  clip countdown  speed 1.50",
          "tunnel off  filters film strip  factor 0.10",
          "trig film timing + reverse  in 17.00 out 18.00 loop", "text 40 @17.00 no text"}},
        {{100, 2000, 0.0f, state_of(false, -1, 120, false)},
         {"1.00  0:02.000  playing  frame 0.0 ms", "part 1 @1.00  clip hands  speed 0.10",
          "tunnel off  filters none  factor 0.00", "trig none  out 1.20",
          "text 1 @1.00 \"FROM THE VAULT\" at 100,5"}},
        {{1601, 60000, 12.25f, state_of(false, 1600, -1, true)},
         {"16.01  1:00.000  playing  frame 12.2 ms", "part 62 @16.00  clip dancer  speed 0.80",
          "tunnel off  filters blocks  factor 0.00", "trig blocks mark  in 16.00 loop",
          "text 30 @16.00 \"ONE FRAME\" at 0,0"}},
    };
    for (const auto &c : cases) {
        char lines[kMakerOverlayLines][kMakerOverlayColumns + 1];
        maker_overlay_text(c.info, lines);
        for (int l = 0; l < kMakerOverlayLines; ++l)
            EXPECT_STREQ(lines[l], c.lines[l]) << "position " << c.info.position << " line " << l;
    }
}

// With every mark set, the loop on and a long frame time, no line of any moment of the song is
// cut: everything the overlay says fits its width.
TEST(MakerOverlay, EveryLineOfTheSongFits) {
    for (int32_t songpos = 0; songpos <= 18; ++songpos)
        for (int32_t row = 0; row < 64; ++row) {
            const int32_t p = songpos * 100 + row;
            if (p > kLastPosition) break;
            const maker_overlay_info info = {p, 599999, 999.9f, state_of(true, 1836, 1840, true)};
            char lines[kMakerOverlayLines][kMakerOverlayColumns + 1];
            maker_overlay_text(info, lines);
            for (int l = 0; l < kMakerOverlayLines; ++l)
                EXPECT_LT(std::strlen(lines[l]), static_cast<size_t>(kMakerOverlayColumns))
                    << "position " << p << " line " << l << ": " << lines[l];
        }
}

// The picture of one character, printed alone into a small RGBA picture.
std::vector<uint8_t> printed(const char *text) {
    std::vector<uint8_t> rgba(8 * 9 * 4, 0);
    maker_overlay_print(rgba.data(), 8, 9, 1, 1, text, 200);
    return rgba;
}

// Every glyph is its own (no two characters look alike), lower case looks like upper case,
// anything without a glyph looks like '?', and only the space is blank.
TEST(MakerOverlay, FontGlyphsAreDistinct) {
    std::set<std::vector<uint8_t>> seen;
    const std::vector<uint8_t> blank(8 * 9 * 4, 0);
    for (char c = ' '; c <= '_'; ++c) {
        const char text[] = {c, 0};
        const std::vector<uint8_t> p = printed(text);
        EXPECT_TRUE(seen.insert(p).second) << "'" << c << "' looks like another character";
        EXPECT_EQ(p == blank, c == ' ') << "'" << c << "'";
        for (size_t i = 0; i < p.size(); i += 4)
            if (p[i + 3]) {
                EXPECT_EQ(p[i], 200) << "'" << c << "' is drawn in its grey";
            }
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        const char lower[] = {c, 0}, upper[] = {static_cast<char>(c - 'a' + 'A'), 0};
        EXPECT_EQ(printed(lower), printed(upper)) << c;
    }
    for (const char *odd : {"~", "{", "\x7f", "\xe4"}) EXPECT_EQ(printed(odd), printed("?")) << odd;
}

// Text running off any edge draws only inside the picture.
TEST(MakerOverlay, PrintingStaysInsideThePicture) {
    constexpr int w = 20, h = 10, guard = 64;
    std::vector<uint8_t> memory(guard + w * h * 4 + guard, 0xA5);
    uint8_t *rgba = memory.data() + guard;
    std::memset(rgba, 0, w * h * 4);
    for (const auto &at : {std::pair<int, int>{-3, -3}, {15, 6}, {-100, 2}, {2, -6}, {2, 9}})
        maker_overlay_print(rgba, w, h, at.first, at.second, "WMW@#8", 255);
    for (int i = 0; i < guard; ++i) {
        EXPECT_EQ(memory[i], 0xA5) << "written before the picture at " << i - guard;
        EXPECT_EQ(memory[guard + w * h * 4 + i], 0xA5) << "written after the picture at " << i;
    }
    int lit = 0;
    for (int i = 0; i < w * h; ++i) lit += rgba[i * 4 + 3] != 0;
    EXPECT_GT(lit, 0);
}

// The overlay is the panel with the text on it: every pixel is either the translucent dark
// panel or an opaque grey of the text, the text lies on the five lines, and it comes in the
// same static buffer every time.
TEST(MakerOverlay, DrawsTextOnATranslucentPanel) {
    const maker_overlay_info info = {1840, 185123, 3.5f, state_of(true, 1700, 1800, true)};
    const uint8_t *first = maker_overlay_draw(info);
    std::vector<int> lit_rows(kMakerOverlayHeight, 0);
    uint8_t panel_alpha = 0;
    for (int y = 0; y < kMakerOverlayHeight; ++y)
        for (int x = 0; x < kMakerOverlayWidth; ++x) {
            const uint8_t *px = first + (y * kMakerOverlayWidth + x) * 4;
            EXPECT_TRUE(px[0] == px[1] && px[1] == px[2]) << x << "," << y << " is grey";
            if (px[3] == 255) {
                EXPECT_GE(px[0], 192) << x << "," << y << ": text is light";
                ++lit_rows[y];
            } else {
                EXPECT_EQ(px[0], 0) << x << "," << y << ": the panel is black";
                if (!panel_alpha) panel_alpha = px[3];
                EXPECT_EQ(px[3], panel_alpha) << x << "," << y;
            }
        }
    EXPECT_GT(panel_alpha, 96);
    EXPECT_LT(panel_alpha, 255);
    int lines_with_text = 0;
    for (int l = 0; l < kMakerOverlayLines; ++l) {
        int lit = 0;
        for (int y = 2 + l * 9; y < 2 + l * 9 + 7; ++y) lit += lit_rows[y];
        lines_with_text += lit > 0;
        // Between the lines, two blank rows.
        if (l + 1 < kMakerOverlayLines) {
            EXPECT_EQ(lit_rows[2 + l * 9 + 7] + lit_rows[2 + l * 9 + 8], 0) << "after line " << l;
        }
    }
    EXPECT_EQ(lines_with_text, kMakerOverlayLines);
    const maker_overlay_info other = {0, 0, 1.0f, state_of(false, -1, -1, false)};
    EXPECT_EQ(maker_overlay_draw(other), first);
}

} // namespace
