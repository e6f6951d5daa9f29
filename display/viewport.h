// Placement arithmetic of the display: where the frame's picture sits on the desktop, and which
// part of the texture the quad shows. Pure code, no SDL or OpenGL, so that every desktop size can
// be checked without a screen, and every platform's display places the picture the same way.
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

// Side of the square texture that holds the frame in its corner.
constexpr int kKoelliTextureSize = 1024;

// Texture coordinates (s, t) of the quad's four corners, in the order lower left, lower right,
// upper right, upper left, for a frame of bw x bh pixels in the texture's corner. They stay a
// hair inside the frame so that the linear filter does not pull in texels never written.
void koelli_tex_coords(int bw, int bh, float st[4][2]);

// The maker's overlay (koelli_overlay): a w x h picture in the corner of its texture of
// kKoelliOverlayMaxWidth x kKoelliOverlayMaxHeight, its top row first, laid over the bottom of
// the quad of a bw x bh frame, as wide as the quad and its rows as tall as the frame's.
constexpr int kKoelliOverlayMaxWidth = 512, kKoelliOverlayMaxHeight = 128;
// x, y (-1..1 across the quad) and s, t of the overlay quad's four corners, in the order of
// koelli_tex_coords: lower left, lower right, upper right, upper left.
void koelli_overlay_quad(int w, int h, int bw, int bh, float corners[4][4]);
