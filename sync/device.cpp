// The engine's device side, the same on every platform: mzx_init opens the audio device through
// the sd_dsp16 driver and falls back to silence on the clock, and the platform of the seam this
// program was built for (sync/platform_sdl.cpp, sync/platform_web.cpp) becomes the default.
// Programs that never open a device (nitrate-mod) do not link this unit.
#include "sound/dsp16.h"
#include "sync/engine.h"
#include "sync/platform.h"

namespace {

// Installed before main runs, as the default that mzx_set_platform(nullptr) restores.
struct device_default {
    device_default() { mzx_set_default_platform(mzx_device_platform()); }
} const install_device_default;

} // namespace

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
