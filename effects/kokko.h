// Rotozoom feedback filter: blends the previous filtered frame (old_screen) into the current
// frame through a 256 x 256 combine table, then stores the blended frame, magnified and rotated
// about the point (160, 120), back into old_screen for the next frame.
#pragma once

#include <cstdint>

#include "effects/frame.h"

constexpr int kCombineTableSize = 256 * 256;

// Combine tables, index 256 o + n with o the old_screen value and n the current one.
extern unsigned char kerto_taulu1[kCombineTableSize]; // min(255, (90 o) div 100 + n div 5)
extern unsigned char kerto_taulu2[kCombineTableSize]; // o div 2 + n div 2
extern unsigned char kerto_taulu3[kCombineTableSize]; // (90 o) div 100 + n div 10
extern int32_t kertaa_320[256];                       // 320 k
extern unsigned char old_screen[kScreenBytes];        // the feedback buffer

// Fills the three combine tables and kertaa_320.
void init_filter();

// Filters buf (64000 bytes) in place. t is accepted and not used. step: source step per
// destination pixel in 1/256 pixel (below 256 magnifies); angle: turn per frame in degrees;
// table: 0 selects kerto_taulu1, 1 kerto_taulu2, anything else kerto_taulu3.
// The first call of the run also runs init_filter and clears old_screen.
void filter_kokko(unsigned char *buf, int32_t t, int32_t step, int32_t angle, int32_t table);

// Rotate-and-scale copy in 8.8 fixed point. Writes a width x height rectangle of dst row by row
// (width bytes per row); reads src as a 320 x 200 frame buffer. Source pixels outside the frame
// are never read: the destination pixel keeps its value.
void zoom(unsigned char *dst, const unsigned char *src, int32_t width, int32_t height,
          int32_t xstep, int32_t ystep, int32_t angle);

// What filter_kokko changes besides the pictures: the first call's set-up (tables built,
// old_screen cleared), for frames that are played without being drawn.
void filter_kokko_skip();
// Forgets the trails: old_screen becomes all 0.
void clear_old_kokko();

// The feedback's state carried from frame to frame: old_screen and whether the first call (which
// builds the tables and clears old_screen) has run. Jumps and checkpoints copy it.
struct kokko_state {
    unsigned char old_screen[kScreenBytes];
    int32_t first;
};
void kokko_save(kokko_state *out);
void kokko_restore(const kokko_state &in);
