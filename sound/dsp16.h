// The audio-device driver over SDL 1.2: opens 16-bit stereo output with the
// platform's device callback (on the desktop the sync engine's mix_newhand)
// and fills the sd_ driver table with the mixer. The only SDL code of sound/
// (with the platform's twin, sound/dsp16_device.h).
#pragma once

// Opens the device (paused, as SDL leaves it) and fills the table: 1.
// On failure: sd_errorstr = "SDL audio error", table untouched, 0. On success
// sd_devicename is the platform's name for it ("SDL audio" on the desktop).
int sd_dsp16_init(int rate, int buffer_frames);

int dsp16_initcard(int rate, int buffer_frames);
void dsp16_init(int rate, int buffer_frames); // sd_mix_init
void dsp16_start();                           // nothing: SDL_PauseAudio(0) starts output
void dsp16_stop();                            // nothing
void dsp16_shutdown();                        // SDL_CloseAudio, once, after an open
