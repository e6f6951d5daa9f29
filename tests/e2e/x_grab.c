/* Takes rapid screenshots of one window, for frames that stay on the screen only 40 ms.
 *
 *   nitrate-x-grab WINDOW_ID COUNT INTERVAL_MS PREFIX
 *
 * Writes PREFIX_1.xwd .. PREFIX_COUNT.xwd (X window dumps of 32 bits per pixel, the format xwd
 * writes) and next to each a .time file with the wall-clock nanoseconds before and after the
 * grab. Staying connected makes a grab take about a millisecond instead of an xwd start-up. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Reads CLOCK_REALTIME rather than a monotonic clock, so the stamps are wall-clock nanoseconds
   that other processes can compare with their own wall-clock times. */
static long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* Stores v big-endian, the byte order of every XWD header field: 100 becomes 00 00 00 64. */
static void put32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* Returns 1 when the header and all rows were written and the file closed; 0 when the file cannot
   be opened, the row buffer cannot be allocated, a write fails or fclose fails. */
static int write_xwd(const char *path, XImage *img) {
    enum { kHeader = 100 };
    unsigned char h[kHeader];
    memset(h, 0, sizeof h);
    /* Rows are packed without padding: a width of 320 gives 1280 bytes a row. */
    const uint32_t bpl = (uint32_t)img->width * 4;
    /* The 25 header fields in XWD order: header size, version, format, depth, size, x offset, byte
       order, bitmap unit, bit order, pad, bits per pixel, bytes per line, visual class, masks,
       bits per rgb, colormap entries, ncolors, window size and position, border. With ncolors 0
       the pixels start right after the 100 header bytes. */
    const uint32_t fields[25] = {kHeader,
                                 7,
                                 2 /* ZPixmap */,
                                 24,
                                 (uint32_t)img->width,
                                 (uint32_t)img->height,
                                 0,
                                 0 /* LSBFirst */,
                                 32,
                                 0,
                                 32,
                                 32,
                                 bpl,
                                 4 /* TrueColor */,
                                 (uint32_t)img->red_mask,
                                 (uint32_t)img->green_mask,
                                 (uint32_t)img->blue_mask,
                                 8,
                                 0,
                                 0,
                                 (uint32_t)img->width,
                                 (uint32_t)img->height,
                                 0,
                                 0,
                                 0};
    for (int i = 0; i < 25; ++i) put32(h + 4 * i, fields[i]);
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    int ok = fwrite(h, 1, kHeader, f) == kHeader;
    unsigned char *row = malloc(bpl);
    /* The loop stops at the first failed write, and never starts when malloc returned null. */
    for (int y = 0; ok && row && y < img->height; ++y) {
        for (int x = 0; x < img->width; ++x) {
            /* XGetPixel turns the server's layout into a plain pixel value, which is then stored
               low byte first to agree with the LSBFirst byte order in the header. */
            const unsigned long px = XGetPixel(img, x, y);
            row[4 * x] = (unsigned char)px;
            row[4 * x + 1] = (unsigned char)(px >> 8);
            row[4 * x + 2] = (unsigned char)(px >> 16);
            row[4 * x + 3] = (unsigned char)(px >> 24);
        }
        ok = fwrite(row, 1, bpl, f) == bpl;
    }
    free(row);
    /* fclose runs even after a failure, so the file is always closed; a null row buffer makes the
       result 0. */
    return fclose(f) == 0 && ok && row;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s WINDOW_ID COUNT INTERVAL_MS PREFIX\n", argv[0]);
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "nitrate-x-grab: cannot open the display\n");
        return 1;
    }
    /* Base 0 lets strtoul take a decimal id or one written with 0x. */
    const Window win = (Window)strtoul(argv[1], NULL, 0);
    const int count = atoi(argv[2]), interval_ms = atoi(argv[3]);
    XWindowAttributes attr;
    /* The size is read once, and every grab uses it. */
    if (!XGetWindowAttributes(dpy, win, &attr)) {
        fprintf(stderr, "nitrate-x-grab: no such window\n");
        return 1;
    }
    XImage **shots = calloc((size_t)count, sizeof *shots);
    long long *t0 = calloc((size_t)count, sizeof *t0), *t1 = calloc((size_t)count, sizeof *t1);
    if (!shots || !t0 || !t1) return 1;
    /* Grab everything first, write the files afterwards, so the grabs stay close together. */
    for (int i = 0; i < count; ++i) {
        /* The two stamps bracket only XGetImage, the moment the window's contents are read. */
        t0[i] = now_ns();
        shots[i] = XGetImage(dpy, win, 0, 0, (unsigned)attr.width, (unsigned)attr.height, AllPlanes,
                             ZPixmap);
        t1[i] = now_ns();
        if (!shots[i]) {
            fprintf(stderr, "nitrate-x-grab: grab %d failed\n", i + 1);
            return 1;
        }
        /* The pause comes after each grab, so grabs are the interval plus the grab's own time
           apart: 10 ms and a 1 ms grab give about 11 ms. */
        struct timespec pause = {0, (long)interval_ms * 1000000L};
        nanosleep(&pause, NULL);
    }
    char path[4096];
    for (int i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s_%d.xwd", argv[4], i + 1);
        if (!write_xwd(path, shots[i])) {
            fprintf(stderr, "nitrate-x-grab: cannot write %s\n", path);
            return 1;
        }
        snprintf(path, sizeof path, "%s_%d.time", argv[4], i + 1);
        FILE *f = fopen(path, "w");
        if (!f || fprintf(f, "%lld %lld\n", t0[i], t1[i]) < 0 || fclose(f) != 0) return 1;
        /* Each image is freed only once both of its files are written. */
        XDestroyImage(shots[i]);
    }
    XCloseDisplay(dpy);
    return 0;
}
