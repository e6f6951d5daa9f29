// Any moment of the show, exactly: the state a straight run would have there, re-created from
// checkpoints taken once, for the desktop program, the web page and the capture alike (the
// normal show never uses it).
//
// The straight run is the capture's cadence (tools/capture/session.h), reproduced here without
// the capture: the music starts at virtual millisecond 0; device buffer n of 2048 frames is
// rendered when the clock reaches n x 2048 / 44100 s, stamped from that time truncated to whole
// milliseconds; picture k (k = 1, 2, ...) is drawn at 40 k ms with frame clock 2 k, from the
// music position read then, without keys; the picture whose position is above kLastPosition is
// the last. A moment is a virtual millisecond: the picture shown then is the last one drawn at
// or before it, and the sound goes on from the audio frame of that millisecond (44.1 a ms,
// rounded down). The sound and the stamp table are therefore exactly those of a straight run
// from that audio frame on; the pictures continue from the one shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demo/snapshot.h"

constexpr uint32_t kCadenceFrameMs = 40;  // one picture every two frame clock units
constexpr int32_t kCadenceFrameClock = 2; // frame clock units per picture
constexpr int64_t kCadenceFrameAudio = kMzxRate * kCadenceFrameMs / 1000; // 1764 audio frames

// Where a straight run at the cadence stands.
struct show_cadence {
    uint32_t now = 0;      // virtual milliseconds since the music started
    int64_t buffers = 0;   // device buffers rendered
    int32_t frames = 0;    // pictures drawn
    int32_t position = -1; // music position of the last picture (-1 before the first)
    bool ended = false;    // the last picture ended the show
    const unsigned char *picture = nullptr; // the last picture drawn (buf or buf2), null before
};

// A moment: its millisecond, the pictures drawn by then and the first audio frame heard.
struct show_moment {
    uint32_t ms;
    int32_t frame;  // number of the picture shown then (0: none yet, the screen is still black)
    int64_t sample; // audio frames since the music started
};

// The moment of a millisecond of the song.
show_moment show_moment_at_ms(uint32_t ms);

// Takes the start state: call once right after the start-up has loaded the module, before any
// sound is rendered (show_start_at does). Every jump goes back to it or to a later checkpoint.
void show_jump_init();
bool show_jump_ready();

// The moment at which the first picture whose music position is `position` or more is drawn
// (capture --from's first picture). False when the show ends before it gets there.
bool show_moment_at_position(int32_t position, show_moment *out);

// Runs the whole show once at the cadence from the start state, keeping a snapshot after every
// `spacing` pictures and the music position of every picture. Returns false (and keeps none)
// when the memory cannot be had. Jumps work without checkpoints, from the start state.
bool show_checkpoints_build(int32_t spacing);
void show_checkpoints_free();
struct show_checkpoint_figures {
    int32_t count;   // checkpoints kept
    size_t bytes;    // memory they take, with the table of positions
    int32_t frames;  // pictures of the whole show at the cadence
    int32_t spacing; // pictures between two checkpoints
};
show_checkpoint_figures show_checkpoints();

// Pictures that no later picture depends on are played without drawing: the first one drawn
// is the latest that overwrites buf whole while nothing later reads the feedback's trails from
// before it.
//
// Re-creates the state of the straight run at the moment: the sound at m.sample, the stamp
// table and the pictures as at m.ms. *at tells where the run stands (at->picture is what the
// screen shows then; null before the first picture). False when the show ends before the
// moment (the state is then the last picture's). The engine's clock is left on the cadence's
// virtual clock; the host installs its own after.
bool show_jump(const show_moment &m, show_cadence *at);
// The straight run's whole state right after picture `frame` (0: the music just started),
// the device buffers due by then rendered whole: what the capture holds at that millisecond.
// Without keys to follow (`keys_may_follow` false), the feedback's trails are kept exact only
// where a later part of the timeline reads them.
void show_jump_to_frame(int32_t frame, bool keys_may_follow, show_cadence *at);

// The straight run in steps, on the cadence's virtual clock (installed by show_cadence_begin):
// the begin at ms 0 (the first buffer and the loop's first reading), the clock moved to `ms`
// with every buffer due rendered, the next picture.
void show_cadence_begin(show_cadence *c);
void show_cadence_audio(show_cadence *c, uint32_t ms);
// The next picture; without `draw` it is played without drawing (show_skip_frame) and
// c->picture is null.
void show_cadence_frame(show_cadence *c, bool draw = true);
// Hands every buffer the cadence renders to `listen` (null: the buffers are only advanced,
// which changes no state). Tests and measurements listen; jumps do not.
typedef void (*show_cadence_listener)(void *ctx, const int16_t *frames, int count);
void show_cadence_listen(show_cadence_listener listen, void *ctx);
