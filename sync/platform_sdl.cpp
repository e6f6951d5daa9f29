// The engine's SDL side: opening the audio device, and the SDL platform that is
// the default of the seam in every program that links this unit (every program
// that calls mzx_init). Programs that never open a device (nitrate-mod) do not
// link SDL at all.
#include <mutex>

#include <SDL.h>

#include "sound/dsp16.h"
#include "sync/engine.h"
#include "sync/platform.h"

namespace {

// SDL_LockAudio does nothing when no device is open, so the lock also takes a
// mutex of its own: the silent fallback's timer thread and the frame loop's
// reader must still be kept apart.
std::mutex silent_mutex;

uint32_t sdl_ticks(void *) {
    return SDL_GetTicks();
}

void sdl_lock(void *) {
    SDL_LockAudio();
    silent_mutex.lock();
}

void sdl_unlock(void *) {
    silent_mutex.unlock();
    SDL_UnlockAudio();
}

void sdl_pause_audio(void *, int pause) {
    SDL_PauseAudio(pause);
}

void sdl_set_timer(void *, uint32_t interval, mzx_timer_fn fn) {
    if (interval != 0 && fn != nullptr && !SDL_WasInit(SDL_INIT_TIMER))
        SDL_InitSubSystem(SDL_INIT_TIMER);
    // SDL_SetTimer keeps one timer; interval 0 cancels it. Its callback type is
    // Uint32 (*)(Uint32), the same as mzx_timer_fn.
    SDL_SetTimer(interval, fn);
}

const mzx_platform sdl_platform = {sdl_ticks,       sdl_lock,      sdl_unlock,
                                   sdl_pause_audio, sdl_set_timer, nullptr};

// Installed before main runs, as the default that mzx_set_platform(nullptr) restores.
struct sdl_default {
    sdl_default() { mzx_set_default_platform(&sdl_platform); }
} const install_sdl_default;

} // namespace

const mzx_platform *mzx_sdl_platform() {
    return &sdl_platform;
}

int mzx_init(int rate, int buffer_frames) {
    laite = kMzxDeviceMode;
    if (!sd_dsp16_init(rate, buffer_frames)) {
        // No audio device: the show still runs its whole timeline, silently, with
        // the clock driving the same callback path (see mzx_silent_catch_up).
        mzx_init_silent(rate, buffer_frames);
        return 0;
    }
    mzx_init_device_opened(rate);
    return 1;
}
