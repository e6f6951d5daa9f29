// The engine's browser side: the clock, the audio device's pause switch and mzx_init, as
// sync/device.cpp has them on the desktop. Everything runs on the page's one thread, so the
// audio lock has nothing to do, and there is no periodic timer: without sound the engine
// catches up from the clock whenever the frame loop reads the position.
#include <SDL/SDL.h>
#include <emscripten.h>

#include "sound/dsp16.h"
#include "sync/engine.h"
#include "sync/platform.h"

namespace {

double clock_origin = -1;

// Whole milliseconds since the first reading, from the page's monotonic clock.
uint32_t web_ticks(void *) {
    const double now = emscripten_get_now();
    if (clock_origin < 0) clock_origin = now;
    return static_cast<uint32_t>(now - clock_origin);
}

void web_pause_audio(void *, int pause) {
    SDL_PauseAudio(pause);
}

const mzx_platform web_platform = {web_ticks, nullptr, nullptr, web_pause_audio, nullptr, nullptr};

struct web_default {
    web_default() { mzx_set_default_platform(&web_platform); }
} const install_web_default;

} // namespace

const mzx_platform *mzx_sdl_platform() {
    return &web_platform;
}

int mzx_init(int rate, int buffer_frames) {
    laite = kMzxDeviceMode;
    if (!sd_dsp16_init(rate, buffer_frames)) {
        mzx_init_silent(rate, buffer_frames);
        return 0;
    }
    mzx_init_device_opened(rate);
    return 1;
}
