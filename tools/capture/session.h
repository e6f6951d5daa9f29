// One run of the show on a virtual millisecond clock, offline.
//
// Start-up is the program's own (show_start), minus window and sound card: the effects' tables,
// the sync engine without a device, the embedded module (pt_init draws from rand as in the
// program), the grey palette, mzx_start. Then the shared frame loop (show_run) runs with
//   - a clock that moves on by one millisecond only while the loop idles (each further poll
//     after a poll), so every millisecond value is seen and a frame takes no time;
//   - a virtual audio device: buffer n of 2048 frames is rendered with mzx_render when the
//     clock reaches n x 2048 / 44100 s after mzx_start, with the ticks value SDL_GetTicks
//     would give at that moment, exactly as the engine's silent fallback schedules them;
//   - key presses from the key script, taken by the first frame at or after their time.
// The clock reads 0 when the music starts, so show times are times since the music started.
// Every presented picture and every audio buffer goes to a frame_recorder.
//
// The module image is converted in place when loaded, so one run per process.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/keys.h"
#include "tools/capture/recorder.h"

struct session_settings {
    std::vector<key_press> keys;
    const volatile sig_atomic_t *stop = nullptr; // set from a signal handler: end at once
    void (*progress)(void *ctx, int32_t position, uint32_t show_ms) = nullptr;
    void *progress_ctx = nullptr;
    // --from: the run jumps (demo/jump.h) to two pictures before the first picture at or after
    // this music position instead of playing its way there, unless a key press comes before.
    int32_t from = -1;
};

enum class session_end { finished, interrupted, failed };

session_end capture_session_run(const session_settings &settings, frame_recorder *recorder,
                                std::string *error);
