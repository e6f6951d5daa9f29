// The platform's part of the audio-device driver; sound/dsp16.cpp holds the rest, the same on
// every platform. Each platform's twin defines these: sound/dsp16_sdl.cpp on the desktop,
// sound/dsp16_web.cpp in a web browser.
#pragma once

// What the device calls for every buffer it wants (SDL's audio callback).
void dsp16_device_callback(void *user, unsigned char *stream, int len);

// The device's name in the driver table (sd_devicename).
extern const char *const kDsp16DeviceName;
