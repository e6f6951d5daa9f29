// The audio-device driver, the same on every platform; the device itself (opening, closing,
// what it does for each buffer) and its name come from the platform's twin
// (sound/dsp16_device.h).
#include "sound/dsp16.h"

#include "sound/driver.h"
#include "sound/dsp16_device.h"
#include "sound/mixer.h"

namespace {

bool open; // the device is closed once, and only after it opened

} // namespace

int dsp16_initcard(int rate, int buffer_frames) {
    const int granted = dsp16_device_open(rate, buffer_frames);
    if (granted <= 0) return 0;
    open = true;
    // Only the granted buffer length is taken over; a different rate or
    // format than asked for goes unnoticed.
    sd_buffer_length = granted;
    return 1;
}

void dsp16_init(int rate, int buffer_frames) {
    sd_mix_init(rate, buffer_frames);
}

void dsp16_start() {}

void dsp16_stop() {}

void dsp16_shutdown() {
    if (open) dsp16_device_close();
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
