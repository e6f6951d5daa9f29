// The audio-device driver: opens the platform's 16-bit stereo output (on the
// desktop SDL 1.2's, calling the sync engine's mix_newhand; in a browser an
// AudioWorklet) and fills the sd_ driver table with the mixer. The device
// itself is the platform's twin (sound/dsp16_device.h).
#pragma once

// Opens the device (paused, as SDL leaves it) and fills the table: 1.
// On failure: sd_errorstr = "SDL audio error", table untouched, 0. On success
// sd_devicename is the platform's name for it ("SDL audio" on the desktop).
int sd_dsp16_init(int rate, int buffer_frames);

int dsp16_initcard(int rate, int buffer_frames);
void dsp16_init(int rate, int buffer_frames); // sd_mix_init
void dsp16_start();                           // nothing: the platform's pause switch starts output
void dsp16_stop();                            // nothing
void dsp16_shutdown();                        // dsp16_device_close, once, after an open
