/*
 * Describes the demo timeline's state at a position in words and renders cues as a labelled image
 * grid. cue_state_at reads the part and text rows in effect at a timeline position. cue_changes
 * compares that state with the previous cue's and lists only what differs. cue_sheet_text writes
 * those descriptions as tab-separated lines. contact_sheet tiles each cue's captured picture in a
 * grid, with a label drawn in a tiny built-in pixel font.
 */
#include "tools/capture/cues.h"

#include <cstdio>
#include <cstring>

#include "demo/timeline.h"
#include "tools/capture/scale.h"

namespace {

// Formats a value held in hundredths, for example 150 as "1.50". The sign is handled apart from
// the magnitude, so -5 gives "-0.05" rather than "0.-5".
std::string hundredths(int v) {
    char buf[32];
    const int a = v < 0 ? -v : v;
    std::snprintf(buf, sizeof buf, "%s%d.%02d", v < 0 ? "-" : "", a / 100, a % 100);
    return buf;
}

std::string filters_text(int filters) {
    static const struct {
        int bit;
        const char *name;
    } kFilters[] = {{kFilterBlur, "blur"},
                    {kFilterFeedback, "feedback"},
                    {kFilterBlocks, "blocks"},
                    {kFilterFilmStrip, "film strip"}};
    std::string s;
    // Names are joined in table order, so the blur and film strip bits give "blur + film strip".
    for (const auto &f : kFilters)
        if (filters & f.bit) s += (s.empty() ? "" : " + ") + std::string(f.name);
    return s.empty() ? "no filters" : s;
}

// The start-of-part actions a new row runs.
std::string actions_text(int triggers) {
    std::string s;
    // At most one start action comes from osat_start_action, and reverse is an extra flag added
    // after it. With neither, the empty result is dropped by cue_changes.
    switch (osat_start_action(triggers)) {
    case kTrigBlox:
        s = "blocks mark";
        break;
    case kTrigFilm:
        s = "film timing";
        break;
    case kTrigClearFeedback:
        s = "clear feedback";
        break;
    case kTrigRestartClip:
        s = "restart clip";
        break;
    default:
        break;
    }
    if (triggers & kTrigReverse) s += (s.empty() ? "" : " + ") + std::string("reverse");
    return s;
}

std::string text_text(const cue_state &c) {
    if (c.text_index == kNoText) return "no text";
    return "text " + std::to_string(c.text_index) + " at " + std::to_string(c.text_x) + "," +
           std::to_string(c.text_y);
}

std::string tunnel_text(const cue_state &c) {
    if (!c.tunnel) return "no tunnel";
    // The tunnel's threshold is 100 x the speed factor, which is the factor's column itself.
    return c.factor == 0 ? "tunnel (texture)"
                         : "tunnel (threshold " + std::to_string(c.factor) + ")";
}

} // namespace

// The part and text rows are looked up independently. A negative row leaves that group of fields
// at the cue_state defaults.
cue_state cue_state_at(int32_t position) {
    cue_state c;
    c.part_row = osat_row(position);
    c.text_row = tekstit_row(position);
    if (c.part_row >= 0) {
        const osat_part part = osat_decode(c.part_row);
        c.clip = part.clip;
        c.speed = part.video_speed;
        c.tunnel = part.tunnel != 0;
        c.triggers = part.triggers;
        c.filters = part.filter_bits;
        c.factor = part.speed_factor;
    }
    if (c.text_row >= 0) {
        const int32_t *t = tekstit[c.text_row];
        c.text_index = t[kTekstitIndex];
        c.text_x = t[kTekstitX];
        c.text_y = t[kTekstitY];
    }
    return c;
}

std::string cue_changes(const cue_state *before, const cue_state &now) {
    std::vector<std::string> parts;
    const bool all = before == nullptr;
    // Start actions run once when a row begins, so they are reported only when the part row itself
    // changes. A null before reports every group.
    const bool new_part = all || before->part_row != now.part_row;
    if (all || before->clip != now.clip || before->speed != now.speed)
        parts.push_back("clip " + std::to_string(now.clip) + " at " + hundredths(now.speed));
    // A factor change is reported here only while the tunnel is on, because with the tunnel off
    // the factor has nothing to show.
    if (all || before->tunnel != now.tunnel || (now.tunnel && before->factor != now.factor))
        parts.push_back(tunnel_text(now));
    if (all || before->filters != now.filters) parts.push_back(filters_text(now.filters));
    // The factor also drives the film strip's speed.
    if ((now.filters & kFilterFilmStrip) && (all || before->factor != now.factor))
        parts.push_back("film speed " + hundredths(now.factor));
    if (new_part) {
        const std::string a = actions_text(now.triggers);
        if (!a.empty()) parts.push_back(a);
    }
    if (all || before->text_row != now.text_row) parts.push_back(text_text(now));
    std::string s;
    for (const std::string &p : parts) s += (s.empty() ? "" : ", ") + p;
    // Every group matched the previous cue.
    return s.empty() ? "no visible change" : s;
}

// For example, 83456 ms gives "1:23.456". Minutes keep counting past an hour.
std::string cue_time(int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return buf;
}

std::string cue_sheet_text(const std::vector<cue> &cues, int fps) {
    std::string s = "# nitrate-capture cue sheet: every timeline row that takes effect\n"
                    "# frame\ttime\tshow_ms\tposition\tchanges\n";
    for (const cue &c : cues) {
        // The frame's time is truncated to whole milliseconds, so fps must be nonzero. For
        // example, frame 45 at 30 fps is 1500 ms, which prints as "0:01.500".
        s += std::to_string(c.frame) + "\t" + cue_time(c.frame * 1000 / fps) + "\t" +
             std::to_string(c.show_ms) + "\t" + std::to_string(c.position) + "\t" + c.changes +
             "\n";
    }
    return s;
}

namespace {

// A 3x5 pixel font for the labels: digits, '.', ':' and the letter f. Each glyph is five
// rows of three bits, the high bit leftmost.
constexpr int kGlyphW = 3, kGlyphH = 5, kLabelScale = 2, kLabelHeight = 16, kGap = 4;

// Any other character, such as the spaces in labels, gets no glyph. draw_text then leaves a blank
// of the same width.
const uint8_t *glyph(char c) {
    static const uint8_t kDigits[10][kGlyphH] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static const uint8_t kDot[kGlyphH] = {0, 0, 0, 0, 2};
    static const uint8_t kColon[kGlyphH] = {0, 2, 0, 2, 0};
    static const uint8_t kF[kGlyphH] = {3, 4, 6, 4, 4};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == '.') return kDot;
    if (c == ':') return kColon;
    if (c == 'f') return kF;
    return nullptr;
}

void draw_text(uint8_t *pixels, int width, int x, int y, const std::string &text) {
    for (char c : text) {
        // Each font bit becomes a kLabelScale-square block of white (255). The mask 4 >> (col /
        // kLabelScale) selects bits from the leftmost one.
        if (const uint8_t *g = glyph(c))
            for (int r = 0; r < kGlyphH * kLabelScale; ++r)
                for (int col = 0; col < kGlyphW * kLabelScale; ++col)
                    if (g[r / kLabelScale] & (4 >> (col / kLabelScale)))
                        pixels[static_cast<size_t>(y + r) * width + x + col] = 255;
        // The advance of (3+1)*2 = 8 pixels keeps one scaled column of space between glyphs, and
        // it happens even for characters without a glyph.
        x += (kGlyphW + 1) * kLabelScale;
    }
}

} // namespace

void contact_sheet(const std::vector<cue> &cues, int fps, std::vector<uint8_t> *pixels, int *width,
                   int *height) {
    const int n = static_cast<int>(cues.size());
    // With fewer cues than kContactColumns, the grid is only as wide as needed. Zero cues still
    // give a one-cell grid, so the image is never empty.
    const int cols = n < kContactColumns ? (n > 0 ? n : 1) : kContactColumns;
    // Ceiling division: 7 cues in 4 columns give 2 rows.
    const int rows = (n + cols - 1) / cols > 0 ? (n + cols - 1) / cols : 1;
    const int cell_w = kSourceWidth + kGap, cell_h = kSourceHeight + kLabelHeight + kGap;
    *width = cols * cell_w + kGap;
    *height = rows * cell_h + kGap;
    // A dark grey of 40 fills gaps and empty cells, so white labels and pictures stand out.
    pixels->assign(static_cast<size_t>(*width) * *height, 40);
    for (int i = 0; i < n; ++i) {
        const int x0 = kGap + (i % cols) * cell_w, y0 = kGap + (i / cols) * cell_h;
        const cue &c = cues[i];
        // Pictures are read as kSourceWidth by kSourceHeight bytes, row by row. A cue with no
        // picture keeps the background and gets only its label.
        for (int y = 0; y < kSourceHeight && !c.picture.empty(); ++y)
            std::memcpy(pixels->data() + static_cast<size_t>(y0 + y) * *width + x0,
                        c.picture.data() + y * kSourceWidth, kSourceWidth);
        const std::string label = std::to_string(c.position) + "  " +
                                  cue_time(c.frame * 1000 / fps) + "  f" + std::to_string(c.frame);
        // The label starts 3 pixels below the picture. Its 10-pixel-high glyphs fit inside the
        // kLabelHeight band.
        draw_text(pixels->data(), *width, x0 + 2, y0 + kSourceHeight + 3, label);
    }
}
