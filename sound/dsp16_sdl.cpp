// The audio device's platform part on SDL 1.2 (the desktop): SDL hands the callback a buffer of
// silence and plays it about one buffer's length later, just as the sync engine's device
// callback expects.
#include "sound/dsp16_device.h"

#include "sync/engine.h" // mix_newhand, the device callback

void dsp16_device_callback(void *user, unsigned char *stream, int len) {
    mix_newhand(user, stream, len);
}

const char *const kDsp16DeviceName = "SDL audio";
