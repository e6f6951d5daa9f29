/* The show's large assets for a WebAssembly build: the same files and size checks as
   data/embed.S, written the way the wasm object format wants them: one section per object,
   and no ELF-only directives. */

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
    .section .data.formula3,"",@
    .globl formula3
    .balign 16
formula3:
    .incbin "formula3.mod"
    .if (. - formula3) - 731764
    .error "formula3.mod has the wrong size"
    .endif
    .byte 0
    .size formula3, . - formula3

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
