// The per-frame logic of the show, without SDL: the real frame loop and the offline capture
// both call show_frame, so a test that calls it sees exactly what the screen shows.
#pragma once

#include <cstdint>

#include "effects/frame.h"

// The show's picture is one frame buffer of the effects.
constexpr int kFrameWidth = kScreenWidth;
constexpr int kFrameHeight = kScreenHeight;
constexpr int kFrameBytes = kScreenBytes;

// The show ends after the first frame whose music position exceeds this.
constexpr int32_t kLastPosition = 1840;

// SDL 1.2 key codes the show reacts to.
constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyUp = 273;
constexpr int kKeyDown = 274;
constexpr int kKeyF1 = 282;
constexpr int kKeyF2 = 283;
constexpr int kKeyF3 = 284;
constexpr int kKeyF4 = 285;

void show_init_tables(); // init_filter, init_maf, mosaic_init(40), halftone_init(320,200),
                         // init_tunneli
void show_reset();       // loop state to its initial values (last part row -1, marks 0, ...)

// One rendered frame: row lookup, start-of-part actions, selectors, keys (SDL key codes, in
// order), effect chain. Returns the buffer to present (buf or buf2); *quit is set when the show
// ends after presenting this frame.
const unsigned char *show_frame(int32_t frame_clock, int32_t music_position, const int *keys,
                                int nkeys, bool *quit);

// Everything show_frame changes besides the pictures, without drawing: the loop's marks, the
// clip's position, speed and direction, the text's random draw and the feedback's first call.
// For frames whose pictures nothing later depends on (demo/jump.cpp decides which). Returns
// whether the show ends after this frame.
bool show_skip_frame(int32_t frame_clock, int32_t music_position);

// Loop state kept from one frame to the next.
struct show_loop_state {
    int32_t last_part_row;     // osat row whose start-of-part action last ran, -1 at first
    int32_t last_reversal_row; // osat row that last reversed the video direction, -1 at first
    int32_t film_mark;         // frame clock at which the last part with trigger 8 began
    int32_t blox_mark;         // frame clock at which the last part with trigger 0x10 began
};

// Everything one frame decides before any effect runs. show_plan_frame computes it and
// updates the loop state; show_frame then runs the actions and the chain as planned.
struct show_plan {
    int32_t frame_clock;
    int32_t music_position;
    bool quit;
    int part_row, text_row;
    int clip;             // index into videot
    int tunnel;           // 0 or 16
    bool draw_video;      // effect bit 0x20 clear
    float video_speed;    // after the keys
    int tunnel_threshold; // trunc(100 * speed factor), float
    float speed_factor;
    bool film_timing;
    // Start-of-part actions and keys with lasting effects, run in this order before the chain.
    bool clear_kokko; // trigger 4 of a new part
    int zero_frames;  // video_zero_frame calls (trigger 2, Return)
    int turns;        // video_turn_direction calls (trigger 1, Space)
    // Selectors after the keys.
    int kokko_selector, blox_selector, maf_selector, filmi_switch;
    int32_t text_index, text_x, text_y;
    // Arguments of the chain's effects (valid when the selector runs the effect).
    int maf_length;
    int blox_a, blox_b;
    float film_position;
};

show_plan show_plan_frame(int32_t frame_clock, int32_t music_position, const int *keys, int nkeys);
const show_loop_state &show_state();

// The pieces of show_plan_frame, for tests of rows the timeline does not contain.
// Start-of-part actions of the row part_row with the given trigger flags: updates the loop
// state and adds the actions to run (clear_kokko, zero_frames, turns) to *plan.
void show_start_of_part(show_loop_state &state, int part_row, int32_t triggers, int32_t frame_clock,
                        show_plan *plan);
// Applies the keys of this frame, in order, to the plan's speed, selectors and actions.
void show_apply_keys(show_plan *plan, const int *keys, int nkeys);

// Display flags from the command line: 2 (window) when the program name ends in "w" (before
// an extension ".exe" in any case) or the only argument is "-w", else 0 (fullscreen).
int show_display_flags(int argc, const char *const *argv);

// The show's own state carried from frame to frame: the loop state and both frame buffers (buf
// is never cleared; buf2 is rewritten before it is read, and copied all the same). Between two
// frames the picture to draw into is always buf. Jumps and checkpoints copy it.
struct show_frame_state {
    show_loop_state loop;
    unsigned char buf[kFrameBytes];
    unsigned char buf2[kFrameBytes];
};
void show_save(show_frame_state *out);
void show_restore(const show_frame_state &in);
