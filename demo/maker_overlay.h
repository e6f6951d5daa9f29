// The maker's overlay: where the show is (music position and time, the timeline rows in force
// by name, the frame's work, pause, marks and loop) as a small RGBA picture, written with a
// built-in 5x7 font. The display lays it over the bottom of the show's picture, one overlay
// pixel on one picture pixel; without it the picture is untouched.
#pragma once

#include <cstdint>

#include "demo/maker.h"
#include "demo/show.h"

constexpr int kMakerOverlayWidth = kFrameWidth; // one overlay pixel per picture pixel
constexpr int kMakerOverlayLines = 5;
constexpr int kMakerOverlayColumns = 52; // characters that fit on a line (6 pixels each)
constexpr int kMakerOverlayHeight = 48;  // 5 lines of 9 pixels and a margin
constexpr int kMakerOverlayBytes = kMakerOverlayWidth * kMakerOverlayHeight * 4;

// What the overlay shows besides the timeline, which it looks up at the position.
struct maker_overlay_info {
    int32_t position;  // music position, songpos * 100 + row
    int64_t music_ms;  // time of the music at that position, milliseconds
    float frame_ms;    // work of the last frame, milliseconds (negative: not shown)
    maker_state state; // paused, loop and marks
};

// The overlay's lines of text, each at most kMakerOverlayColumns characters (longer ones are
// cut), with the timeline's own names (the font shows them upper case), e.g.
//   "2.05  0:09.230  paused  frame 1.8 ms"      position songpos.row, time, state, work
//   "part 3 @2.00  clip match  speed 1.00"      osat row in force, from its key
//   "tunnel on  filters none  factor 0.10"
//   "trig none  in 1.00 out 2.00 loop"          triggers, then the marks and the loop
//   "text 3 @2.00 no text"                      tekstit row in force: "WORDS" at x,y
void maker_overlay_text(const maker_overlay_info &info,
                        char lines[kMakerOverlayLines][kMakerOverlayColumns + 1]);

// Draws the overlay into a static buffer of kMakerOverlayBytes (kMakerOverlayWidth x
// kMakerOverlayHeight pixels of R, G, B, A, top row first) and returns it: light text on a
// translucent dark panel. Allocates nothing; the buffer is overwritten by the next call.
const uint8_t *maker_overlay_draw(const maker_overlay_info &info);

// The font: draws text in the 5x7 glyphs (6 pixels a character) at column x, row y (its top)
// into an RGBA picture of the given size, in the given grey and full opacity; lower case is
// drawn as upper case and a character without a glyph as '?'. Pixels outside are not drawn.
void maker_overlay_print(uint8_t *rgba, int width, int height, int x, int y, const char *text,
                         uint8_t grey);
