// Viewport arithmetic of the display: where the frame's picture sits on the desktop.
// Pure integer code, no SDL or OpenGL, so that every desktop size can be checked without a screen.
#pragma once

#include <cstdint>

// Display flags of koelli_open (bit values).
constexpr int kKoelliSwapChannels = 1; // 32-bit frames: first and third bytes exchanged
constexpr int kKoelliWindow = 2;       // window of the frame's size instead of fullscreen
constexpr int kKoelliFourThree = 4;    // picture shaped for 320x240

struct koelli_viewport_rect {
    bool set;     // false: no viewport is set (window mode), the quad fills the window
    int32_t x, y; // lower-left corner in OpenGL window coordinates
    int32_t w, h;
};

// The viewport koelli_open sets for a frame of bw x bh pixels on a desktop of
// desktop_w x desktop_h with the given display flags.
koelli_viewport_rect koelli_viewport(uint32_t desktop_w, uint32_t desktop_h, int bw, int bh,
                                     int flags);
