// The music sync engine: opens the audio path, loads the module, starts the
// music and drives the replay engine tick by tick from the audio callback,
// stamping every song position with the time it is heard (sync/positions.h).
//
// All clocking uses the mixer's rate, 44100 frames per second. The algorithm that cuts a device
// buffer at tick boundaries lives in one place, mzx_render, which the SDL
// callback (mix_newhand), the silent fallback and the capture call
// (`nitrate-mod render` calls its twin mzx_render_segments, which mixes each
// segment its own way).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/mixer.h"

constexpr int kMzxRate = kMixDefaultRate; // the engine's fixed clock rate, frames per second
constexpr int kMzxBufferFrames = 2048;    // device buffer the show asks for
constexpr int kMzxScreenRate = 41;        // screen rate the show passes to mzx_start
constexpr int kMzxCallbacks = 1024;       // registrations kept by mzx_set_callback

// Device modes (laite).
constexpr int kMzxTimerMode = 0;   // no device: a periodic timer plays one tick per period
constexpr int kMzxSilentMode = 1;  // no device could be opened: the clock drives the callback
                                   // path with a null stream at the music's own pace
constexpr int kMzxDeviceMode = 2;  // the audio device calls mix_newhand
constexpr int kMzxOfflineMode = 3; // no device, no timer: the caller calls mzx_render

extern int32_t laite;
extern int32_t tix; // clock at mzx_start
extern int32_t screenHz;
extern int32_t jacaja;           // ms per screen frame
extern int32_t samples_per_tick; // output frames per player tick

typedef void (*mzx_callback)();

// Opens the device at `rate` (paused), prepares the mixer and the position
// table. 1 on success. On failure 0 (sd_errorstr says why), and the engine
// falls back to silent mode: the mixer's functions are installed without a
// device, so the module still loads and the music plays on the clock, unheard.
// Defined in sync/device.cpp (library nitrate_sync, with the platform's clock
// and lock); the rest (library nitrate_sync_core) needs no SDL.
int mzx_init(int rate, int buffer_frames);
// Like mzx_init without any device: mixer, main volume 64 and position table
// ready; the caller renders with mzx_render (nitrate-mod, capture). Returns 1.
int mzx_init_offline(int rate, int buffer_frames);
// The silent fallback without trying a device: mixer, main volume 64 and
// position table ready, and mzx_start will drive the callback path from the
// clock. Returns 1. mzx_init falls back to it when no device opens.
int mzx_init_silent(int rate, int buffer_frames);
// What mzx_init does once the device is open: empties the callback table,
// sd_init with the granted buffer length, main volume 64, sd_start, position table.
void mzx_init_device_opened(int rate);
// Loads a module image in place (it must be writable) and resets the player.
// 1 on success, 0 with pt_errorstr set. With an empty driver table (mzx_init
// never called) the mixer's functions are installed first, so nothing crashes.
int mzx_get(unsigned char *image);
// The same for a module file of `size` bytes (never reads outside them).
int mzx_get_sized(const unsigned char *bytes, size_t size);
// Sets the clock, the tick length and the screen rate; starts the device
// (device mode), the silent clock driver (silent mode) or the timer (timer mode).
void mzx_start(int screen_rate);
void mzx_close();
// Whole screen frames since mzx_start (0 before it).
uint32_t mzx_time();
// 1.0 is unity (main volume 63); the mixer limits the result to 252.
void mzx_set_mastervolume(double volume);
// Keeps a registration; handles start at 1, 0 means the table is full.
int mzx_set_callback(mzx_callback callback);
// samples_per_tick = 5512500 / (pt_bpmtempo x 50).
void update_samples_per_tick();

// The SDL audio callback: stamps the clock, then mzx_render in device mode.
void mix_newhand(void *user, unsigned char *stream, int len);
// Timer mode's callback: one tick per period; returns its argument.
uint32_t timeri(uint32_t interval);

// One device buffer of `frames` stereo frames (stream may be null: the mixer
// advances without writing). Cuts it at tick boundaries, stamps the position
// at the top of each segment with a time derived from starting_ticks, plays a
// tick when one is due and mixes each segment. The stream must hold silence
// on entry; the mixer adds into it. A tick longer than the rest of the buffer
// is finished at the start of the next call.
void mzx_render(int16_t *stream, int frames, uint32_t starting_ticks);
// The same cutting, stamping and ticking, with the mixing left to `mix`: it is
// called for each segment with the segment's offset into the buffer and its
// length in frames, where mzx_render calls sd_mix_stereo (offline tools that
// mix another way, such as sd_mix_stereo_wide).
typedef void (*mzx_segment_mixer)(void *ctx, int32_t offset, int32_t frames);
void mzx_render_segments(int frames, uint32_t starting_ticks, mzx_segment_mixer mix, void *ctx);

// Silent mode: renders, with a null stream, every 2048-frame buffer a device
// would have asked for up to the clock value `now`. Called under the audio
// lock; mzx_update_position calls it too, so readings are never behind.
void mzx_silent_catch_up(uint32_t now);

// Frames of the current tick still to mix (carried across calls).
int32_t mzx_samples_left_before_tick();
// Back to program-start state: timer mode, callback state, registrations,
// position table, trigger counters. The driver table and mixer are not touched.
void mzx_reset();

// The engine's counters that change while the music plays: frames left of the current tick, the
// tick length, the clock at the start and the silent mode's frames done. The mode, the screen
// rate, the registrations and whether a module is loaded are set at start-up and stay. Jumps
// and checkpoints copy it (demo/snapshot.h).
struct mzx_state {
    int32_t samples_left_before_tick;
    int32_t samples_per_tick;
    int32_t tix;
    int64_t silent_frames_done;
};
void mzx_save_state(mzx_state *out);
void mzx_restore_state(const mzx_state &in);

// The first `limit` frames of the device buffer mzx_render(stream, frames, starting_ticks)
// would render, stamped and ticked exactly as there; the rest of the buffer is left for the
// next call, which starts a new buffer. A jump to a sample inside a buffer uses it.
void mzx_render_part(int16_t *stream, int frames, int limit, uint32_t starting_ticks);
