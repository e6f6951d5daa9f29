// Display output: a window or fullscreen OpenGL mode showing a frame buffer as one textured quad.
// The only OpenGL code of the program lives behind this header.
#pragma once

#include "display/palette.h"
#include "display/viewport.h"

// Chooses SDL's video driver before anything else of SDL starts, and initialises the video
// subsystem with it. A driver the user named in SDL_VIDEODRIVER is left to SDL as named (the
// result is then true and koelli_open reports what fails). Otherwise only the drivers that put an
// OpenGL window on a screen are tried; SDL's other drivers (text-mode art on the terminal, the
// frame buffer console, offscreen, dummy) would print escape codes or run the show unseen.
// Returns false when none of them starts; *why then holds one line for the viewer, with SDL's own
// reason why the first display named did not open.
bool koelli_find_screen(char *why, int why_size);

// Opens the mode (flags: kKoelliSwapChannels, kKoelliWindow, kKoelliFourThree), the 1024x1024
// texture and the viewport; depth is 8, 16 or 32 bits per pixel.
void koelli_open(int bw, int bh, int depth, int flags);

// Presents one frame of the opened size and depth.
void koelli_blit(void *pixels);

// The maker's overlay: a w x h RGBA picture (R, G, B, A bytes, top row first; at most
// kKoelliOverlayMaxWidth x kKoelliOverlayMaxHeight) that every koelli_blit from now on lays over
// the bottom of the frame's picture, blended by its alpha, one overlay pixel the size of one
// frame pixel (an overlay as wide as the frame spans it edge to edge). It is uploaded by this
// call: call again when it changes. Null, or a size beyond the maximum, hides it; hidden,
// koelli_blit draws exactly what it drew without it.
// (kKoelliOverlayMaxWidth, kKoelliOverlayMaxHeight and the placement: display/viewport.h.)
void koelli_overlay(const void *rgba, int w, int h);

// Clears the colour buffer, shuts SDL down and frees the staging buffer.
void koelli_close();

// Takes all pending events; returns 1 from the first Escape key event on, else 0.
int koelli_exitevent();

// After koelli_open: null when the mode, the GL context and the staging buffer were had,
// otherwise a one-line description of what failed. koelli_open itself carries on regardless.
const char *koelli_open_error();
