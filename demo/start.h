// The show's start-up, one sequence for every host (the program on the desktop, the web page,
// the offline capture): the effects' tables, the audio path, the embedded module, the picture,
// the grey palette, the music's start. What differs between hosts comes in as edges; the clock
// and the lock are the sync engine's platform (sync/platform.h), installed before.
#pragma once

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

// Runs the start-up in its fixed order and starts the music (mzx_start). Returns null then, or
// one line saying what failed; the music has not started then.
const char *show_start(const show_start_edges &edges);
