// The audio device in a web browser, through the browser's SDL 1.2 audio (Web Audio). Three
// things differ from the desktop's SDL: the buffer handed to the callback is not silence (it
// holds whatever the last buffer left), and the mixer adds into it, so the callback clears it
// first; shutting SDL down does not stop the audio, so the driver closes it explicitly; and
// the browser asks for buffers further ahead of the moment they are heard, by a varying
// amount, so the callback tells the engine a start time that puts the buffer as far ahead of
// its hearing as a desktop device's buffer is (one buffer), keeping pictures and sound in step.
#include "sound/dsp16.h"
#include "sound/dsp16_web.h"

#include <SDL/SDL.h>
#include <emscripten.h>

#include <cstring>

#include "sound/driver.h"
#include "sound/mixer.h"
#include "sync/engine.h" // mzx_render, what the device callback does
#include "sync/platform.h"

namespace {

constexpr Uint16 kDeviceFormat = AUDIO_S16LSB;
constexpr Uint8 kDeviceChannels = 2;

SDL_AudioSpec wanted;
SDL_AudioSpec obtained;
sd_dsp16_tap tap;
bool open;

// Milliseconds until the buffer being filled now starts to play: the browser's SDL queues it
// after those already queued, and never sooner than its fixed buffering delay.
EM_JS(double, ms_until_heard, (), {
    if (!SDL.audio || !SDL.audioContext) return 0;
    var now = SDL.audioContext['currentTime'];
    return Math.max(now + SDL.audio.bufferingDelay, SDL.audio.nextPlayTime) * 1000 - now * 1000;
});

void clear_then_mix(void *, Uint8 *stream, int len) {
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

} // namespace

void sd_dsp16_set_tap(sd_dsp16_tap t) {
    tap = t;
}

int dsp16_initcard(int rate, int buffer_frames) {
    wanted.freq = rate;
    wanted.format = kDeviceFormat;
    wanted.channels = kDeviceChannels;
    wanted.samples = static_cast<Uint16>(buffer_frames);
    wanted.callback = clear_then_mix;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, &obtained) < 0) return 0;
    open = true;
    sd_buffer_length = obtained.samples;
    return 1;
}

void dsp16_init(int rate, int buffer_frames) {
    sd_mix_init(rate, buffer_frames);
}

void dsp16_start() {}

void dsp16_stop() {}

void dsp16_shutdown() {
    if (open) SDL_CloseAudio();
    open = false;
}

int sd_dsp16_init(int rate, int buffer_frames) {
    if (!dsp16_initcard(rate, buffer_frames)) {
        sd_errorstr = "SDL audio error";
        return 0;
    }
    sd_init = dsp16_init;
    sd_start = dsp16_start;
    sd_stop = dsp16_stop;
    sd_shutdown = dsp16_shutdown;
    sd_mix_setfunctions();
    sd_devicename = "browser audio";
    return 1;
}
