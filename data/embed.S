/* The show's large assets, built into the program from the files in data/assets, as listed in
   data/assets.def. The assembler checks each size, so a wrong file stops the build instead of
   the show. Windows objects (COFF) know no symbol types or sizes and keep read-only data in
   .rdata. */

#ifdef _WIN32
#define READ_ONLY .section .rdata, "dr"
#define OBJECT_TYPE(name)
#define OBJECT_SIZE(name)
#else
#define READ_ONLY .section .rodata
#define OBJECT_TYPE(name) .type name, @object
#define OBJECT_SIZE(name) .size name, . - name
#endif

    .macro asset name, file, size
    READ_ONLY
    .globl \name
    OBJECT_TYPE(\name)
    .balign 16
\name:
    .incbin "\file"
    .if (. - \name) - (\size)
    .error "asset \file has the wrong size"
    .endif
    OBJECT_SIZE(\name)
    .endm

/* The module goes in writable data: the loader converts its patterns in place. One zero byte
   follows the image; it is not part of the module, but a sample loop that ends exactly at the
   last sample's end reads one byte past it. */
    .macro module name, file, size
    .section .data
    .globl \name
    OBJECT_TYPE(\name)
    .balign 16
\name:
    .incbin "\file"
    .if (. - \name) - (\size)
    .error "\file has the wrong size"
    .endif
    .byte 0
    OBJECT_SIZE(\name)
    .endm

/* Clips: their one-bit frames back to back. Pictures: greyscale TGA images, header, pixels,
   footer. */
#define NITRATE_MODULE(symbol, file, bytes) module symbol, file, bytes
#define NITRATE_CLIP(symbol, file, frames) asset symbol, file, (frames)*NITRATE_CLIP_FRAME_BYTES
#define NITRATE_PICTURE(symbol, file, width, height) asset symbol, file, NITRATE_PICTURE_BYTES(width,height)
#include "assets.def"

#ifndef _WIN32
    .section .note.GNU-stack, "", @progbits
#endif
