// The sound driver table: the only way the player and the sync engine reach
// the mixer. Each entry is a function pointer, null until a driver fills it
// (sd_dsp16_init for the real device; tests install their own).
#pragma once

#include <cstdint>

extern void (*sd_init)(int rate, int buffer_frames);
extern void (*sd_start)();
extern void (*sd_stop)();
extern void (*sd_shutdown)();
// (sample number, bytes, length, loop start, loop end = start + length, loop flag) -> 1
extern int (*sd_getsample)(int number, const int8_t *data, int length, int loop_start, int loop_end,
                           int loop_on);
extern void (*sd_setactivechannels)(int count);
extern void (*sd_selectchannel)(int channel);
extern void (*sd_setsample)(int number);
extern void (*sd_setamigaperiod)(int period);
extern void (*sd_setvolume)(int volume);
extern void (*sd_setpanning)(int panning);
extern void (*sd_setoffset)(uint32_t offset);
extern void (*sd_setmainvolume)(int volume);

extern const char *sd_errorstr;   // "" until an open fails, then "SDL audio error"
extern const char *sd_devicename; // "" until a driver is installed, then "SDL audio"
extern int sd_buffer_length;      // device buffer length in frames as granted (512 before)
