// The default platform is SDL 1.2. Its lock takes SDL's audio lock (which the
// library also holds while the device callback runs) and, in addition, a mutex
// of our own: SDL_LockAudio does nothing when no device is open, and the silent
// fallback's timer thread must still be kept apart from the frame loop's reader.
#include "sync/platform.h"

#include <mutex>

#include <SDL.h>

namespace {

std::mutex sdl_silent_mutex;

uint32_t sdl_ticks(void *) { return SDL_GetTicks(); }

void sdl_lock(void *) {
    SDL_LockAudio();
    sdl_silent_mutex.lock();
}

void sdl_unlock(void *) {
    sdl_silent_mutex.unlock();
    SDL_UnlockAudio();
}

void sdl_pause_audio(void *, int pause) { SDL_PauseAudio(pause); }

void sdl_set_timer(void *, uint32_t interval, mzx_timer_fn fn) {
    if (interval != 0 && fn != nullptr && !SDL_WasInit(SDL_INIT_TIMER))
        SDL_InitSubSystem(SDL_INIT_TIMER);
    // SDL_SetTimer keeps one timer; interval 0 cancels it. Its callback type is
    // Uint32 (*)(Uint32), the same as mzx_timer_fn.
    SDL_SetTimer(interval, fn);
}

const mzx_platform sdl_platform = {sdl_ticks, sdl_lock, sdl_unlock, sdl_pause_audio,
                                   sdl_set_timer, nullptr};

mzx_platform current = sdl_platform;

uint32_t virtual_ticks(void *ctx) { return *static_cast<uint32_t *>(ctx); }

} // namespace

void mzx_set_platform(const mzx_platform *platform) {
    current = platform != nullptr ? *platform : sdl_platform;
}

uint32_t mzx_platform_ticks() { return current.ticks(current.ctx); }

void mzx_platform_lock() {
    if (current.lock != nullptr) current.lock(current.ctx);
}

void mzx_platform_unlock() {
    if (current.unlock != nullptr) current.unlock(current.ctx);
}

void mzx_platform_pause_audio(int pause) {
    if (current.pause_audio != nullptr) current.pause_audio(current.ctx, pause);
}

void mzx_platform_set_timer(uint32_t interval, mzx_timer_fn fn) {
    if (current.set_timer != nullptr) current.set_timer(current.ctx, interval, fn);
}

mzx_platform mzx_virtual_platform(uint32_t *now_ms) {
    return mzx_platform{virtual_ticks, nullptr, nullptr, nullptr, nullptr, now_ms};
}
