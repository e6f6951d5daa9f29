// The paced frame loop, shared by the real program and the offline capture.
#pragma once

#include <cstdint>

struct show_io {
    // Millisecond clock, polled exactly as the show polls SDL_GetTicks.
    uint32_t (*ticks)(void *ctx);
    // Key-press codes taken this frame (SDL key codes); returns the count.
    int (*poll_keys)(void *ctx, int *keys, int max);
    // Shows the frame the per-frame code returned.
    void (*present)(void *ctx, const unsigned char *frame, int32_t frame_clock,
                    int32_t music_position);
    void *ctx;
    // Optional music position source: update != 0 means mzx_update_position() then
    // mzx_position(), update == 0 means mzx_position() alone. Null uses the sync engine.
    int32_t (*music_position)(void *ctx, int update) = nullptr;
};

// Most keys taken in one frame; further pending keys wait for the next frame.
constexpr int kMaxKeysPerFrame = 64;

// Start-up wait for the music position, then the frame loop until the end; returns 0.
// The same as show_begin followed by show_step until it returns 0.
int show_run(const show_io &io);

// The loop in steps, for hosts that must return to their own event loop between polls (the
// browser's animation frames). show_begin starts a run: the report is reset and the clock and
// the music position are read once.
void show_begin(const show_io &io);
// One poll of the loop: while waiting for the music, one position update; once running, one
// clock reading and, when a picture is due, the frame (position, keys, show_frame, present).
// Returns 1 while the show goes on, 0 once it has ended (and on every later call).
int show_step(const show_io &io);

// Starts a run at a moment re-created by a jump (demo/jump.h) instead of show_begin: running at
// once, the music's start at clock 0 (io.ticks must read the clock the jump shifted, see
// show_start_at), the last picture drawn at `frame_clock` with `position`. Then show_step.
void show_resume(const show_io &io, int32_t frame_clock, int32_t position);

// What the last show_run saw, for reports and tests.
struct show_run_stats {
    int32_t last_position;    // music position of the last rendered frame
    int32_t last_frame_clock; // frame clock of the last rendered frame
    int32_t frames;           // frames rendered and presented
    uint32_t wait_ms;         // clock time spent waiting for the first music position
};
const show_run_stats &show_last_run();
