// The audio device's platform part in a web browser: an AudioWorklet fed from the page
// (web/audio.js), which mixes about a quarter of a second ahead of what is heard so that the
// sound keeps its pace while the page is busy; sound/dsp16.cpp opens and closes it as on the
// desktop. The page asks for a buffer whenever the worklet has room for one; the twin mixes it
// into a buffer of its own (cleared first: the mixer adds into it) and tells the engine a start
// time that puts the buffer as far ahead of its hearing as a desktop device's buffer is (one
// buffer), keeping pictures and sound in step however far ahead the page mixes. The device
// opens only if the browser's audio runs: without an audio output the engine plays the music
// silently on the clock, as on the desktop. A tap sees every mixed buffer, for the page and the
// tests.
#include "sound/dsp16_device.h"
#include "sound/dsp16_web.h"

#include <emscripten.h>

#include <cstring>

#include "sync/engine.h" // mzx_render, what the device callback does
#include "sync/platform.h"

namespace {

constexpr int kMaxFrames = 8192;
int16_t device_buffer[2 * kMaxFrames];
int device_frames;
sd_dsp16_tap tap;

EM_JS(int, audio_open, (int frames), {
    return nitrateAudio.open(frames, function() { return Module['_sd_dsp16_web_mix'](); });
});
EM_JS(void, audio_close, (), { nitrateAudio.close(); });
EM_JS(double, ms_until_heard, (), { return nitrateAudio.msUntilHeard(); });

} // namespace

// Mixes one buffer for the page to hand to the worklet; returns its address.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t *sd_dsp16_web_mix() {
    std::memset(device_buffer, 0, sizeof device_buffer);
    const int frames = device_frames;
    // The desktop's device plays a buffer about one buffer's length after asking for it.
    const double desktop_ahead_ms = frames * 1000.0 / kMzxRate;
    const double start = mzx_platform_ticks() + ms_until_heard() - desktop_ahead_ms;
    if (laite == kMzxDeviceMode)
        mzx_render(device_buffer, frames, static_cast<uint32_t>(start > 0 ? start : 0));
    if (tap) tap(device_buffer, frames);
    return device_buffer;
}

int dsp16_device_open(int rate, int buffer_frames) {
    if (rate != kMzxRate || buffer_frames <= 0 || buffer_frames > kMaxFrames) return 0;
    device_frames = buffer_frames;
    return audio_open(buffer_frames) ? buffer_frames : 0;
}

void dsp16_device_close() {
    audio_close();
}

const char *const kDsp16DeviceName = "browser audio";

void sd_dsp16_set_tap(sd_dsp16_tap t) {
    tap = t;
}
