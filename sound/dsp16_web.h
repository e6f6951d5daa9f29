// The audio device in a web browser (sound/dsp16_web.cpp): the same driver as the desktop's,
// plus a tap that sees every buffer after it was mixed.
#pragma once

#include <cstdint>

// Called with each mixed buffer (interleaved stereo frames); null removes it.
typedef void (*sd_dsp16_tap)(const int16_t *stream, int frames);
void sd_dsp16_set_tap(sd_dsp16_tap tap);
