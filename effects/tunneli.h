// Tunnel: the 256 x 256 texture of the catalogue seen through a fixed distortion map, scrolled
// by an offset that moves with time.
#pragma once

#include <cstdint>

#include "effects/frame.h"

// Distortion map: one texel offset 256 v + u per screen pixel (index 320 y + x).
extern int32_t muunnos[kScreenBytes];

// Builds the row and column terms and muunnos. Run once before the first tunneli.
void init_tunneli();

// Overwrites dst (64000 bytes) with the view at time t (frame-clock units of 20 ms).
// threshold 0: texture mode (the texel itself); otherwise 150 where texel > threshold, else 0.
void tunneli(unsigned char *dst, int32_t t, int32_t threshold);
