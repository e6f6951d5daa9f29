// The one seam through which the sync engine reaches the outside world: the
// millisecond clock, the audio lock, the device's pause switch and a periodic
// timer. By default these are the device platform's in every program that
// links the library nitrate_sync (sync/device.cpp, where mzx_init lives): on
// the desktop SDL 1.2 (SDL_GetTicks, SDL_LockAudio / SDL_UnlockAudio,
// SDL_PauseAudio, SDL_SetTimer, sync/platform_sdl.cpp), in a browser the page's
// clock (sync/platform_web.cpp). Programs
// built on nitrate_sync_core alone have no SDL; their default platform has no
// clock (always 0), lock, device or timer. Tests and the offline capture install
// a virtual clock with mzx_set_platform and drive the engine themselves
// (mzx_render, mzx_update_position).
#pragma once

#include <cstdint>

// Timer callback: receives the interval in ms and returns the next one (0 stops it).
typedef uint32_t (*mzx_timer_fn)(uint32_t interval);

struct mzx_platform {
    uint32_t (*ticks)(void *ctx); // millisecond clock
    void (*lock)(void *ctx);      // the audio lock; may be null (no lock)
    void (*unlock)(void *ctx);    // may be null
    // Unpause (0) or pause (1) the audio device; may be null (nothing to do).
    void (*pause_audio)(void *ctx, int pause);
    // Start a periodic timer calling fn every interval ms on another thread, or
    // stop it (interval 0, fn null). May be null: no timer runs and the caller
    // drives the engine from its own clock.
    void (*set_timer)(void *ctx, uint32_t interval, mzx_timer_fn fn);
    void *ctx;
};

// Installs a platform (copied). Null restores the default (SDL where linked).
void mzx_set_platform(const mzx_platform *platform);
// Sets the default (copied); sync/device.cpp installs the device platform at start-up.
void mzx_set_default_platform(const mzx_platform *platform);
// The platform this program was built for: one definition per platform
// (sync/platform_sdl.cpp, sync/platform_web.cpp; library nitrate_sync).
const mzx_platform *mzx_device_platform();

uint32_t mzx_platform_ticks();
void mzx_platform_lock();
void mzx_platform_unlock();
void mzx_platform_pause_audio(int pause);
void mzx_platform_set_timer(uint32_t interval, mzx_timer_fn fn);

// A ready-made virtual platform: the clock reads *now_ms, there is no lock,
// no device and no timer. For tests and offline rendering.
mzx_platform mzx_virtual_platform(uint32_t *now_ms);
