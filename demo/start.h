// The show's start-up, one sequence for every host (the program on the desktop, the web page,
// the offline capture): the effects' tables, the audio path, the embedded module, the picture,
// the grey palette, the music's start. What differs between hosts comes in as edges; the clock
// and the lock are the sync engine's platform (sync/platform.h), installed before.
#pragma once

#include <cstdint>

#include "sync/platform.h"

struct show_start_edges {
    // Opens the audio path at the engine's rate and device buffer: mzx_init (a device, or the
    // music played silently on the clock when none opens) or mzx_init_offline.
    int (*open_audio)(int rate, int buffer_frames);
    // Opens the picture once the music is loaded and before the palette is set (opening it sets
    // a palette of its own); returns null, or one line saying why there is no picture. Null when
    // the host opened it before, or has none.
    const char *(*open_display)(void *ctx);
    void *ctx;
};

// Builds the effects' tables unless they are built already; a host may build them early.
void show_build_tables();

struct show_cadence;

// A moment to start at: a music position (songpos x 100 + row: the first picture at or after it)
// or a millisecond of the song.
struct show_when {
    bool by_position;
    int32_t position;
    uint32_t ms;
};

// The start-up of show_start, then the show's state at the moment instead of its beginning
// (demo/jump.h): the jump, then the music from the moment's audio frame on. `host` is the
// platform whose clock, lock, device and timer the show runs on (the desktop's); the engine's
// platform becomes that clock shifted so that it reads the moment's millisecond now (the loop
// reads it through show_clock_ticks). *at tells where the show stands (its picture to present
// first, frame clock and position for show_resume). With `checkpoints` above 0 they are built
// first, one every that many pictures (the maker's jumps). With `hold` the show starts paused
// (show_clock_hold). Null, or one line saying what failed (also when the moment is past the
// show's end).
const char *show_start_at(const show_start_edges &edges, const show_when &when,
                          const mzx_platform *host, int32_t checkpoints, bool hold,
                          show_cadence *at);
// Later jumps while the show runs (the maker's): the jump under the host's audio lock, then the
// shifted clock set to read the moment now and the engine's counters made to go on from its
// audio frame. False when the moment is past the show's end.
bool show_jump_now(const show_when &when, show_cadence *at);
// The maker's pause: the shifted clock stands still and the audio device is paused; released,
// both go on from where they stood.
void show_clock_hold(bool hold);
// The shifted clock (milliseconds of the song).
uint32_t show_clock_ticks(void *ctx);

// Runs the start-up in its fixed order and starts the music (mzx_start). Returns null then, or
// one line saying what failed; the music has not started then.
const char *show_start(const show_start_edges &edges);
