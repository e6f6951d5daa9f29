// Drives the display module alone in a real X server, for display.sh:
//
//   nitrate-koelli-probe DEPTH FLAGS
//
// Opens a 320x200 display of the given depth and flags, presents a frame of four uniform
// quadrants whose colours are printed on standard output (top-left, top-right, bottom-left,
// bottom-right, as they should appear: R G B each), then polls koelli_exitevent until it reports
// Escape, checks that it keeps reporting it, closes the display and exits 0. Exits 1 when the
// display cannot be opened.
#include "display/koelli.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 320, kH = 200;

int quadrant(int x, int y) {
    return (y >= kH / 2) * 2 + (x >= kW / 2);
}

// A frame of four quadrants in the given depth, and the colour each should show on the screen.
std::vector<unsigned char> test_frame(int depth, int flags, unsigned expected[4][3]) {
    std::vector<unsigned char> frame(size_t(kW) * kH * (depth / 8));
    if (depth == 8) {
        // koelli_open's own grey ramp: index i shows grey i.
        const unsigned char index[4] = {0, 60, 128, 255};
        for (int q = 0; q < 4; ++q) expected[q][0] = expected[q][1] = expected[q][2] = index[q];
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) frame[y * kW + x] = index[quadrant(x, y)];
    } else if (depth == 16) {
        // red 5 bits (high), green 6, blue 5 (low); full and zero channels only, so the
        // expansion to 8 bits is exact.
        const uint16_t px[4] = {0xf800, 0x07e0, 0x001f, 0xffff};
        const unsigned rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        std::memcpy(expected, rgb, sizeof rgb);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                std::memcpy(&frame[(y * kW + x) * 2], &px[quadrant(x, y)], 2);
    } else {
        // Bytes R, G, B, A in memory; with the channel swap the first and third change places.
        const unsigned char px[4][4] = {
            {200, 100, 20, 255}, {10, 20, 30, 40}, {0, 250, 0, 0}, {255, 0, 128, 7}};
        for (int q = 0; q < 4; ++q) {
            const bool swap = flags & kKoelliSwapChannels;
            expected[q][0] = swap ? px[q][2] : px[q][0];
            expected[q][1] = px[q][1];
            expected[q][2] = swap ? px[q][0] : px[q][2];
        }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                std::memcpy(&frame[(y * kW + x) * 4], px[quadrant(x, y)], 4);
    }
    return frame;
}

// Presents the frame until Escape, then checks that the latch holds; the number of polls it
// took, or -1 after printing why not.
int present_until_escape(std::vector<unsigned char> &frame) {
    int polls = 0;
    while (!koelli_exitevent()) {
        koelli_blit(frame.data());
        SDL_Delay(20);
        if (++polls > 3000) {
            std::fprintf(stderr, "nitrate-koelli-probe: no Escape within a minute\n");
            return -1;
        }
    }
    for (int i = 0; i < 3; ++i)
        if (koelli_exitevent() != 1) {
            std::fprintf(stderr, "nitrate-koelli-probe: the Escape latch did not hold\n");
            return -1;
        }
    return polls;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEPTH FLAGS\n", argv[0]);
        return 2;
    }
    const int depth = std::atoi(argv[1]), flags = std::atoi(argv[2]);
    koelli_open(kW, kH, depth, flags);
    if (const char *why = koelli_open_error()) {
        std::fprintf(stderr, "nitrate-koelli-probe: %s\n", why);
        return 1;
    }

    unsigned expected[4][3];
    std::vector<unsigned char> frame = test_frame(depth, flags, expected);
    for (int q = 0; q < 4; ++q)
        std::printf("%u %u %u\n", expected[q][0], expected[q][1], expected[q][2]);
    std::fflush(stdout);

    const int polls = present_until_escape(frame);
    if (polls < 0) return 1;
    std::printf("escape after %d polls\n", polls);
    koelli_close();
    koelli_close(); // nothing left to free: the second close frees nothing
    return 0;
}
