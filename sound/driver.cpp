/*
 * Storage for the driver table: every entry starts null until sd_dsp16_init or a test fills it,
 * and the player and sync engine reach the mixer only through it.
 */
#include "sound/driver.h"

void (*sd_init)(int, int) = nullptr;
void (*sd_start)() = nullptr;
void (*sd_stop)() = nullptr;
void (*sd_shutdown)() = nullptr;
int (*sd_getsample)(int, const int8_t *, int, int, int, int) = nullptr;
void (*sd_setactivechannels)(int) = nullptr;
void (*sd_selectchannel)(int) = nullptr;
void (*sd_setsample)(int) = nullptr;
void (*sd_setamigaperiod)(int) = nullptr;
void (*sd_setvolume)(int) = nullptr;
void (*sd_setpanning)(int) = nullptr;
void (*sd_setoffset)(uint32_t) = nullptr;
void (*sd_setmainvolume)(int) = nullptr;

const char *sd_errorstr = "";
const char *sd_devicename = "";
// Stays 512 until dsp16_initcard stores the length the device granted.
int sd_buffer_length = 512;
