/*
 * Builds the maker's overlay, which shows the music position, playback state and frame time, the
 * osat part in force with its marks and loop, and the tekstit text row in force.
 * maker_overlay_text formats these lines from the timeline tables. maker_overlay_print draws one
 * string in the built-in 5x7 font onto any RGBA buffer. maker_overlay_draw clears the file's
 * static panel to translucent black, prints every line into it and returns it. The returned buffer
 * is overwritten by the next draw.
 */
#include "demo/maker_overlay.h"

#include "demo/timeline.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The font: characters ' ' (32) to '_' (95), each seven rows of five pixels, top row first;
// bit 4 of a row is its leftmost pixel.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kAdvance = kGlyphWidth + 1;
// Glyphs are looked up by c - kFirstGlyph, so the table needs one entry for every character in
// this range.
constexpr char kFirstGlyph = ' ', kLastGlyph = '_';
const uint8_t kFont[kLastGlyph - kFirstGlyph + 1][kGlyphHeight] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // ' '
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, // !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}, // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, // &
    {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}, // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}, // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}, // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}, // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}, // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}, // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, // _
};

const uint8_t *glyph(char c) {
    // The font has no lowercase, so lowercase letters are drawn in uppercase; for example 'p' uses
    // entry 'P' - ' ' = 48.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Any other character outside the table is drawn as '?'.
    if (c < kFirstGlyph || c > kLastGlyph) c = '?';
    return kFont[c - kFirstGlyph];
}

// Layout: lines kLinePitch pixels apart from kTop, text from column kLeft.
constexpr int kTop = 2, kLinePitch = 9, kLeft = 4;
// The panel: black at this opacity; the text light grey, the first line white.
constexpr uint8_t kPanelAlpha = 200, kTextGrey = 216, kHeadGrey = 255;

// The +1 allows for kAdvance's gap after the last character, which lies outside the glyph.
static_assert(kLeft + kMakerOverlayColumns * kAdvance <= kMakerOverlayWidth + 1,
              "a full line fits the overlay");
static_assert(kTop + kMakerOverlayLines * kLinePitch <= kMakerOverlayHeight,
              "every line fits the overlay");

// A single static RGBA panel of kMakerOverlayBytes; maker_overlay_draw repaints it and hands it
// out.
uint8_t overlay[kMakerOverlayBytes];

using line = char[kMakerOverlayColumns + 1];

// Writes one line; what does not fit is cut.
void put(line &out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Because out is an array reference, sizeof is kMakerOverlayColumns + 1, so a long line is cut
    // to the column count and still terminated.
    std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
}

// songpos.row, and speeds and factors, are hundredths written as decimals.
void position_text(int32_t position, char (&out)[16]) {
    // Both helpers call timeline_hundredths; the two names only show what kind of value is being
    // written.
    timeline_hundredths(position, out, sizeof out);
}
void hundredths_text(int32_t v, char (&out)[16]) {
    timeline_hundredths(v, out, sizeof out);
}

void first_line(const maker_overlay_info &info, line &out) {
    char at[16];
    position_text(info.position, at);
    // A negative music time is shown as zero.
    const int64_t ms = info.music_ms < 0 ? 0 : info.music_ms;
    char work[24] = "";
    // The frame time is only added when it is known, that is 0 or more; otherwise work stays
    // empty.
    if (info.frame_ms >= 0) std::snprintf(work, sizeof work, "  frame %.1f ms", info.frame_ms);
    // Example: 83456 ms is shown as 1:23.456.
    put(out, "%s  %lld:%02lld.%03lld  %s%s", at, static_cast<long long>(ms / 60000),
        static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000),
        info.state.paused ? "paused" : "playing", work);
}

// Lines 2 to 4: the osat row in force, then the marks and the loop after its triggers.
void part_lines(const maker_overlay_info &info, line &part_line, line &look, line &actions) {
    const int row = osat_row(info.position);
    char marks[40] = "";
    // n is the running length of marks, so each snprintf appends after the previous one.
    int n = 0;
    char at[16];
    if (info.state.mark_in >= 0) {
        position_text(info.state.mark_in, at);
        n += std::snprintf(marks + n, sizeof marks - n, "  in %s", at);
    }
    if (info.state.mark_out >= 0) {
        position_text(info.state.mark_out, at);
        // Only the first item gets two leading spaces and later ones get one, so marks always
        // starts with two spaces when it is not empty.
        n += std::snprintf(marks + n, sizeof marks - n, "%s %s", n ? " out" : "  out", at);
    }
    if (info.state.loop) std::snprintf(marks + n, sizeof marks - n, "%s", n ? " loop" : "  loop");
    if (row < 0) {
        put(part_line, "no part");
        look[0] = 0;
        // With no part, nothing comes before marks, so the two leading spaces are skipped and the
        // look line is left empty.
        put(actions, "%s", marks[0] ? marks + 2 : "");
        return;
    }
    const osat_part p = osat_decode(row);
    char key[16], speed[16], factor[16], triggers[96], filters[64];
    position_text(osat[row][kOsatKey], key);
    hundredths_text(p.video_speed, speed);
    hundredths_text(p.speed_factor, factor);
    timeline_trigger_names(p.triggers, triggers, sizeof triggers);
    timeline_filter_names(p.filter_bits, filters, sizeof filters);
    // The clip is named only when the part draws video.
    put(part_line, "part %d @%s  clip %s  speed %s", row, key,
        p.draw_video ? timeline_clip_name(p.clip) : "none", speed);
    put(look, "tunnel %s  filters %s  factor %s", p.tunnel ? "on" : "off", filters, factor);
    put(actions, "trig %s%s", triggers, marks);
}

void text_line(const maker_overlay_info &info, line &out) {
    // A row of -1 means no text row is in force at this position.
    const int row = tekstit_row(info.position);
    if (row < 0) {
        put(out, "no text row");
        return;
    }
    const int32_t *t = tekstit[row];
    char key[16];
    position_text(t[kTekstitKey], key);
    // timeline_strip_words can return null, and that case is written as "no text".
    if (const char *words = timeline_strip_words(t[kTekstitIndex]))
        put(out, "text %d @%s \"%s\" at %d,%d", row, key, words, t[kTekstitX], t[kTekstitY]);
    else
        put(out, "text %d @%s no text", row, key);
}

} // namespace

void maker_overlay_text(const maker_overlay_info &info,
                        char lines[kMakerOverlayLines][kMakerOverlayColumns + 1]) {
    // The line order here is the order drawn from the top, and maker_overlay_draw shows lines[0]
    // brighter.
    first_line(info, lines[0]);
    part_lines(info, lines[1], lines[2], lines[3]);
    text_line(info, lines[4]);
}

void maker_overlay_print(uint8_t *rgba, int width, int height, int x, int y, const char *text,
                         uint8_t grey) {
    // x advances for every character, even off-panel ones, so text running off an edge is cut
    // there and does not shift.
    for (; *text; ++text, x += kAdvance) {
        const uint8_t *g = glyph(*text);
        for (int r = 0; r < kGlyphHeight; ++r) {
            if (y + r < 0 || y + r >= height) continue;
            for (int c = 0; c < kGlyphWidth; ++c) {
                // Column c tests bit 4 - c, so column 0 is the leftmost pixel. Pixels outside the
                // buffer are skipped, which means negative x or y is allowed.
                if (!(g[r] & (0x10 >> c)) || x + c < 0 || x + c >= width) continue;
                // The offset is computed in size_t so that a large buffer does not overflow int.
                uint8_t *px = rgba + (static_cast<size_t>(y + r) * width + x + c) * 4;
                // Text pixels replace the panel pixel as opaque grey; no blending is done.
                px[0] = px[1] = px[2] = grey;
                px[3] = 255;
            }
        }
    }
}

const uint8_t *maker_overlay_draw(const maker_overlay_info &info) {
    // The whole panel is cleared on each draw, so text from the last frame does not remain.
    for (int i = 0; i < kMakerOverlayWidth * kMakerOverlayHeight; ++i) {
        uint8_t *px = overlay + i * 4;
        px[0] = px[1] = px[2] = 0;
        px[3] = kPanelAlpha;
    }
    char lines[kMakerOverlayLines][kMakerOverlayColumns + 1];
    maker_overlay_text(info, lines);
    for (int l = 0; l < kMakerOverlayLines; ++l)
        maker_overlay_print(overlay, kMakerOverlayWidth, kMakerOverlayHeight, kLeft,
                            kTop + l * kLinePitch, lines[l], l == 0 ? kHeadGrey : kTextGrey);
    return overlay;
}
