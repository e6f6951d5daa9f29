// The text strips: eleven lines of text stacked in one grey image, strip i in the
// rows coord[i] .. coord[i + 1] - 1, light grey on 0.
#include "content/visuals/font.h"
#include "content/visuals/tga.h"
#include "content/visuals/parts.h"
#include "data/catalogue.h"

#include <algorithm>
#include <cstdio>

namespace vis {

namespace {

constexpr int kTextsWidth = texts_picture.width;
constexpr int kTextsHeight = texts_picture.height;
constexpr int kStrips = kTextStrips;
// Strip s fills rows coord[s] .. coord[s + 1] - 1: the show's own table (data/tables.cpp).
const int32_t *const kStripRow = coord;

// How strip s is set; its words are text_strip_words[s] (data/tables.cpp).
struct text_strip {
    int max_width; // rightmost lit column + 1 allowed by where the timeline places the strip
    int spacing;   // extra pixels between letters
    int left;      // columns left blank before the text
    int top, bottom; // blank rows kept above and below the text inside the strip
};

// Strip 1 is the title and strip 2 the line shown before it; 4, 5 and 6 caption the walker, the
// face and the pouring glass; 10 is shouted over the hands and the finger; 0, 8 and 9 are one
// line shown in three parts. Strips 3 and 7 are never placed by the timeline.
// Strip 5 is placed at column 180 and strip 8 at column 150, hence their narrower limits.
// Strip 0 is placed at the frame's top-left corner: it keeps a margin of its own there. Strip 10
// is shown through the film strip, which blacks out source rows 0 to 8 (and the text trembles
// one row down), so its letters keep to the strip's rows 11 and below.
const text_strip kStripText[kStrips] = {
    {200, 2, 12, 6, 1}, // ONE FRAME
    {200, 9, 2, 1, 1},  // NITRATE
    {200, 2, 2, 1, 1},  // FROM THE VAULT
    {200, 2, 2, 1, 1},  // SAFETY FIRST
    {200, 2, 2, 1, 1},  // KEEP WALKING
    {136, 1, 2, 1, 1},  // HOLD STILL
    {200, 2, 2, 1, 1},  // FILL IT UP
    {200, 2, 2, 1, 1},  // END OF REEL
    {166, 3, 2, 1, 1},  // AT A
    {200, 4, 2, 1, 1},  // TIME
    {200, 4, 2, 11, 1}, // BURN!
};

} // namespace

bool make_texts(std::vector<unsigned char> &tga) {
    std::vector<unsigned char> px(size_t(kTextsWidth) * kTextsHeight, 0);
    for (int s = 0; s < kStrips; s++) {
        const text_strip &st = kStripText[s];
        int rows = kStripRow[s + 1] - kStripRow[s];
        // The largest size whose ink fits the strip within its blank rows above and below.
        const int room = rows - st.top - st.bottom;
        bitmap b;
        for (int size = 3 * rows / 2; size > 8; size--) {
            b = render_text(kTitleFont, size, text_strip_words[s], st.spacing);
            if (b.w == 0) return false;
            if (b.h <= room && st.left + b.w <= st.max_width) break;
        }
        if (b.h > room || st.left + b.w > st.max_width) {
            std::fprintf(stderr, "assetgen: strip %d \"%s\" does not fit\n", s,
                         text_strip_words[s]);
            return false;
        }
        int top = kStripRow[s] + st.top + (room - b.h) / 2;
        for (int y = 0; y < b.h; y++)
            for (int x = 0; x < b.w; x++)
                px[size_t(top + y) * kTextsWidth + st.left + x] = b.at(x, y);
    }
    tga = make_tga(kTextsWidth, kTextsHeight, px);
    return true;
}

} // namespace vis
