/* The show's large assets, built into the program from the files in data/assets.
   The assembler checks each size, so a wrong file stops the build instead of the show.
   Windows objects (COFF) know no symbol types or sizes and keep read-only data in .rdata. */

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
    .section .data
    .globl formula3
    OBJECT_TYPE(formula3)
    .balign 16
formula3:
    .incbin "formula3.mod"
    .if (. - formula3) - 731764
    .error "formula3.mod has the wrong size"
    .endif
    .byte 0
    OBJECT_SIZE(formula3)

/* Clips: frames x 8000 bytes of one-bit pictures. */
    asset pirssi,   "clip0_countdown.raw", 63*8000
    asset tytto,    "clip1_dancer.raw",    35*8000
    asset striking, "clip2_match.raw",     10*8000
    asset ad,       "clip3_reel.raw",      20*8000
    asset kaanto,   "clip4_nut.raw",     45*8000
    asset ukko,     "clip5_walker.raw",    80*8000
    asset nainen,   "clip6_face.raw",      80*8000
    asset good,     "clip7_hands.raw",     80*8000
    asset beer,     "clip8_pour.raw",      80*8000
    asset sormi_bw, "clip9_finger.raw",    80*8000

/* Greyscale TGA images: 18-byte header, pixels, 26-byte footer. */
    asset texts,    "texts.tga",   18+207*337+26
    asset texture,  "texture.tga", 18+256*256+26

#ifndef _WIN32
    .section .note.GNU-stack, "", @progbits
#endif
