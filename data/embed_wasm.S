/* The show's large assets for a WebAssembly build: the same list (data/assets.def) and size
   checks as data/embed.S, written the way the wasm object format wants them: one section per
   object, and no ELF-only directives. */

    .macro asset name, file, size
    .section .rodata.\name,"",@
    .globl \name
    .balign 16
\name:
    .incbin "\file"
    .if (. - \name) - (\size)
    .error "asset \file has the wrong size"
    .endif
    .size \name, . - \name
    .endm

/* The module is writable (the loader converts its patterns in place), with one zero byte after
   the image for a sample loop that ends exactly at the last sample's end. */
    .macro module name, file, size
    .section .data.\name,"",@
    .globl \name
    .balign 16
\name:
    .incbin "\file"
    .if (. - \name) - (\size)
    .error "\file has the wrong size"
    .endif
    .byte 0
    .size \name, . - \name
    .endm

/* Clips: their one-bit frames back to back. Pictures: greyscale TGA images, header, pixels,
   footer. */
#define NITRATE_MODULE(symbol, file, bytes) module symbol, file, bytes
#define NITRATE_CLIP(symbol, file, frames) asset symbol, file, (frames)*NITRATE_CLIP_FRAME_BYTES
#define NITRATE_PICTURE(symbol, file, width, height) asset symbol, file, NITRATE_PICTURE_BYTES(width,height)
#include "assets.def"
