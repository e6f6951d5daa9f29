// The maker's mode without SDL: what the maker's keys do to a music position (songpos * 100 +
// row, row 0..63 of order position songpos) and the state they keep: paused, overlay shown,
// the marks of a stretch and its loop. The program carries out the actions (the jump engine
// re-creates the show at a target; a paused show presents no new pictures).
#pragma once

#include <cstdint>

// The maker's keys, SDL 1.2 key codes. None is one of the show's own keys (Return, Escape,
// Space, Up, Down, F1 to F4), which keep doing what they do.
//   P or Pause       pause / resume
//   .                one picture forward (pauses first)
//   Left / Right     a row back / forward in the song's order
//   PageUp / PageDn  start of the previous / next order position (pattern)
//   [ / ]            previous / next timeline part (key of the osat row before / after)
//   , / /            previous / next cue (timeline_cues)
//   Home             start of the song
//   I / O            mark the stretch's in / out at the current position (again there: unmark)
//   L                loop the marked stretch on / off
//   Tab              overlay on / off
constexpr int kMakerKeyPause = 'p';
constexpr int kMakerKeyPauseKey = 19; // the Pause key
constexpr int kMakerKeyStep = '.';
constexpr int kMakerKeyRowBack = 276;        // Left
constexpr int kMakerKeyRowForward = 275;     // Right
constexpr int kMakerKeyPatternBack = 280;    // PageUp
constexpr int kMakerKeyPatternForward = 281; // PageDown
constexpr int kMakerKeyPartBack = '[';
constexpr int kMakerKeyPartForward = ']';
constexpr int kMakerKeyCueBack = ',';
constexpr int kMakerKeyCueForward = '/';
constexpr int kMakerKeySongStart = 278; // Home
constexpr int kMakerKeyMarkIn = 'i';
constexpr int kMakerKeyMarkOut = 'o';
constexpr int kMakerKeyLoop = 'l';
constexpr int kMakerKeyOverlay = 9; // Tab

enum class maker_op {
    none,           // not a maker's key
    pause_toggle,   // the state's paused flag was flipped
    step_frame,     // show one more picture; the state is paused
    jump,           // go to target
    mark_in,        // the state's mark_in was set to target (or cleared: -1)
    mark_out,       // likewise mark_out
    loop_toggle,    // the state's loop flag was flipped
    overlay_toggle, // the state's overlay flag was flipped
};

struct maker_action {
    maker_op op;
    int32_t target; // jump: the music position to go to (0..kLastPosition); marks: the mark
};

struct maker_state {
    bool paused;
    bool overlay;     // the overlay is shown
    bool loop;        // loop the marked stretch
    int32_t mark_in;  // music position, -1 when not marked
    int32_t mark_out; // music position, -1 when not marked
};

// Not paused, overlay shown, no marks, loop off.
void maker_reset();
const maker_state &maker_current();

// The action of one key at the current music position; updates the state for the keys that
// change it (pause, step, marks, loop, overlay). A key that is not the maker's gives none.
maker_action maker_key(int key, int32_t position);

// Called with the music position of every frame: where to jump back to once the position
// passes the out mark (goes from at or before it to beyond it) with the loop on, else -1. The
// stretch runs from the in mark (the song's start when unmarked) to the out mark; marks set in
// the wrong order are taken the other way round. maker_key's own jumps count as seen positions,
// so jumping past the out mark by hand does not loop.
int32_t maker_loop_target(int32_t position);

// Song order arithmetic, clamped to 0..kLastPosition: the position `rows` rows after (before,
// when negative) the given one. A row beyond 63 counts as row 63.
int32_t maker_step_rows(int32_t position, int32_t rows);
