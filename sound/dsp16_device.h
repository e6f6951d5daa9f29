// The platform's part of the audio-device driver; sound/dsp16.cpp holds the rest, the same on
// every platform. Each platform's twin defines these: sound/dsp16_sdl.cpp on the desktop (SDL's
// audio), sound/dsp16_web.cpp in a web browser (an AudioWorklet the page feeds).
#pragma once

// Opens the device, paused, for signed 16-bit stereo at `rate` in buffers of `buffer_frames`;
// returns the buffer length it granted, in frames, or 0 when no device opens.
int dsp16_device_open(int rate, int buffer_frames);
// Closes the device that opened.
void dsp16_device_close();

// The device's name in the driver table (sd_devicename).
extern const char *const kDsp16DeviceName;
