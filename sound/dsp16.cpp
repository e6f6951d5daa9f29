#include "sound/dsp16.h"

#include <SDL.h>

#include "sound/driver.h"
#include "sound/mixer.h"
#include "sync/engine.h" // mix_newhand, the device callback

namespace {

constexpr Uint16 kDeviceFormat = AUDIO_S16LSB; // 0x8010: signed 16-bit little-endian
constexpr Uint8 kDeviceChannels = 2;

SDL_AudioSpec wanted;
SDL_AudioSpec obtained;

} // namespace

int dsp16_initcard(int rate, int buffer_frames) {
    wanted.freq = rate;
    wanted.format = kDeviceFormat;
    wanted.channels = kDeviceChannels;
    wanted.samples = static_cast<Uint16>(buffer_frames);
    wanted.callback = mix_newhand;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, &obtained) < 0) return 0;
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
    SDL_CloseAudio();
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
    sd_devicename = "SDL audio";
    return 1;
}
