// The audio device's platform part in a web browser, through the browser's SDL 1.2 audio (Web
// Audio); sound/dsp16.cpp opens and closes it as on the desktop. Two things differ from the
// desktop's SDL, both in the callback: the buffer handed to it is not silence (it holds whatever
// the last buffer left), and the mixer adds into it, so the callback clears it first; and the
// browser asks for buffers further ahead of the moment they are heard, by a varying amount, so
// the callback tells the engine a start time that puts the buffer as far ahead of its hearing as
// a desktop device's buffer is (one buffer), keeping pictures and sound in step. A tap sees every
// mixed buffer, for the page and the tests.
#include "sound/dsp16_device.h"
#include "sound/dsp16_web.h"

#include <emscripten.h>

#include <cstring>

#include "sync/engine.h" // mzx_render, what the device callback does
#include "sync/platform.h"

namespace {

sd_dsp16_tap tap;

// Milliseconds until the buffer being filled now starts to play: the browser's SDL queues it
// after those already queued, and never sooner than its fixed buffering delay.
EM_JS(double, ms_until_heard, (), {
    if (!SDL.audio || !SDL.audioContext) return 0;
    var now = SDL.audioContext['currentTime'];
    return Math.max(now + SDL.audio.bufferingDelay, SDL.audio.nextPlayTime) * 1000 - now * 1000;
});

} // namespace

void dsp16_device_callback(void *, unsigned char *stream, int len) {
    std::memset(stream, 0, static_cast<size_t>(len));
    const int frames = len / 4;
    // The desktop's device plays a buffer about one buffer's length after asking for it.
    const double desktop_ahead_ms = frames * 1000.0 / kMzxRate;
    const double start = mzx_platform_ticks() + ms_until_heard() - desktop_ahead_ms;
    if (laite == kMzxDeviceMode)
        mzx_render(reinterpret_cast<int16_t *>(stream), frames,
                   static_cast<uint32_t>(start > 0 ? start : 0));
    if (tap) tap(reinterpret_cast<const int16_t *>(stream), frames);
}

const char *const kDsp16DeviceName = "browser audio";

void sd_dsp16_set_tap(sd_dsp16_tap t) {
    tap = t;
}
