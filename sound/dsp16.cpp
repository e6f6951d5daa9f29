// The audio-device driver over SDL 1.2's audio, the same on every platform; what the device's
// callback does and the device's name come from the platform's twin (sound/dsp16_device.h).
#include "sound/dsp16.h"

#include <SDL.h>

#include "sound/driver.h"
#include "sound/dsp16_device.h"
#include "sound/mixer.h"

namespace {

constexpr Uint16 kDeviceFormat = AUDIO_S16LSB; // 0x8010: signed 16-bit little-endian
constexpr Uint8 kDeviceChannels = 2;

SDL_AudioSpec wanted;
SDL_AudioSpec obtained;
bool open; // the device is closed once, and only after it opened

} // namespace

int dsp16_initcard(int rate, int buffer_frames) {
    wanted.freq = rate;
    wanted.format = kDeviceFormat;
    wanted.channels = kDeviceChannels;
    wanted.samples = static_cast<Uint16>(buffer_frames);
    wanted.callback = dsp16_device_callback;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, &obtained) < 0) return 0;
    open = true;
    // Only the granted buffer length is taken over; a different rate or
    // format than asked for goes unnoticed.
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
    sd_devicename = kDsp16DeviceName;
    return 1;
}
