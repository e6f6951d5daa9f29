// The seam's platform on SDL 1.2 (the desktop): SDL's clock, the audio lock, the device's pause
// switch and SDL's timer. sync/device.cpp makes it the default in every program that calls
// mzx_init. Programs that never open a device (nitrate-mod) do not link SDL at all.
#include <mutex>

#include <SDL.h>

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

} // namespace

const mzx_platform *mzx_device_platform() {
    return &sdl_platform;
}
