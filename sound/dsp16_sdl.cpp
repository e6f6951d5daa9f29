// The audio device's platform part on SDL 1.2 (the desktop): SDL's audio, whose callback is the
// sync engine's device callback. SDL hands the callback a buffer of silence and plays it about
// one buffer's length later, just as that callback expects.
#include "sound/dsp16_device.h"

#include <SDL.h>

#include "sync/engine.h" // mix_newhand, the device callback

namespace {

constexpr Uint16 kDeviceFormat = AUDIO_S16LSB; // 0x8010: signed 16-bit little-endian
constexpr Uint8 kDeviceChannels = 2;

SDL_AudioSpec wanted;
SDL_AudioSpec obtained;

} // namespace

int dsp16_device_open(int rate, int buffer_frames) {
    wanted.freq = rate;
    wanted.format = kDeviceFormat;
    wanted.channels = kDeviceChannels;
    wanted.samples = static_cast<Uint16>(buffer_frames);
    wanted.callback = mix_newhand;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, &obtained) < 0) return 0;
    return obtained.samples;
}

void dsp16_device_close() {
    SDL_CloseAudio();
}

const char *const kDsp16DeviceName = "SDL audio";
