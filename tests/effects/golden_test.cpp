// Golden frames: each effect over a fixed input made in code, pinned by an FNV-1a 64 hash beside
// the checks that make the pinned frame right.
// Re-derive a pin: run `NITRATE_DUMP_FRAMES=1 effects_tests --gtest_filter='Golden*'`, look at the
// .pgm frames it writes to the test temp directory, and copy the hash the failure prints.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/post.h"
#include "effects/text.h"
#include "effects/tunneli.h"
#include "effects/video.h"
#include "player/random.h"
#include "tests/effects/pictures.h"

namespace {

struct golden_case {
    const char *name;
    std::function<std::vector<unsigned char>()> render;
    uint64_t hash;
    std::function<std::vector<unsigned char>()> derive; // the frame by its rule, where it has one
};

std::vector<unsigned char> kokko_frames() {
    init_filter();
    clear_old_kokko();
    std::vector<unsigned char> buf;
    const int settings[3][2] = {{250, 0}, {245, 0}, {250, 1}};
    for (int frame = 0; frame < 9; ++frame) {
        buf = pictures::gradient();
        for (auto &b : buf) b = static_cast<unsigned char>(b + 9 * frame); // moving input
        filter_kokko(buf.data(), frame, settings[frame / 3][0], settings[frame / 3][1], 0);
    }
    return buf;
}

std::vector<unsigned char> maf_frames() {
    init_maf();
    const auto board = pictures::checkerboard(0, 255);
    std::vector<unsigned char> v(kScreenBytes), h(kScreenBytes, 0);
    vert_maf(board.data(), v.data(), 0, 0, 0, 0, 320, 200, 320, 200, 37);
    horiz_maf(v.data(), h.data(), 10, 20, 30, 40, 250, 150, 320, 200, 12);
    return h;
}

std::vector<unsigned char> tunnel_frame(int32_t t, int32_t threshold) {
    init_tunneli();
    std::vector<unsigned char> dst(kScreenBytes);
    tunneli(dst.data(), t, threshold);
    return dst;
}

// A tiny clip of 7 frames: frame f is a set of diagonal stripes moving with f.
std::vector<unsigned char> video_frames() {
    static std::vector<unsigned char> clip_bytes;
    clip_bytes.assign(7 * 8000, 0);
    for (int f = 0; f < 7; ++f)
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (((x + 2 * y + 23 * f) / 11) % 3 == 0)
                    clip_bytes[8000 * f + 40 * y + x / 8] |=
                        static_cast<unsigned char>(1 << (x % 8));
    video_clip clip{0.0f, "", clip_bytes.data(), 7};
    video_reset();
    auto dst = pictures::gradient();
    set_video_spd(1.3f);
    for (int32_t frame = 1; frame <= 13; ++frame) {
        if (frame == 7) video_turn_direction();
        show_video(dst.data(), &clip, frame * 40, frame % 4 == 0 ? 16 : 0);
    }
    return dst;
}

std::vector<unsigned char> text_frame() {
    pt_srand(1);
    auto dst = pictures::checkerboard(0, 64);
    const int placements[][3] = {{0, 0, 0},     {100, 20, 1},  {0, 60, 2},   {113, 90, 4},
                                 {180, 130, 5}, {10, 160, 6},  {90, 150, 8}, {200, 40, 9},
                                 {5, 100, 10},  {250, 180, 3}, {-40, -5, 7}};
    int32_t t = 0;
    for (const auto &p : placements) text_put(dst.data(), p[0], p[1], p[2], t += 13);
    return dst;
}

std::vector<unsigned char> post_frame() {
    auto buf = pictures::gradient();
    blox(buf.data(), 20, 37, 4);
    noise(buf.data(), 777);
    auto board = pictures::checkerboard(30, 120);
    blox(board.data(), 32, 244, 0);
    for (int p = 0; p < kScreenBytes; p += 2) buf[p] = board[p];
    std::vector<unsigned char> out(kScreenBytes);
    filmi(out.data(), buf.data(), 40000.37f);
    return out;
}

std::vector<unsigned char> mosaic_halftone_frame() {
    mosaic_init(40);
    halftone_init(320, 200);
    const auto src = pictures::gradient();
    std::vector<unsigned char> dst(kScreenBytes);
    mosaic(src.data(), dst.data());
    for (int p = 0; p < kScreenBytes; ++p) dst[p] /= 4;
    halftone(dst.data(), src.data(), 300);
    return dst;
}

// The tunnel frame for time t from its rule, independently of the effect's loop: texel
// (256 yoff + xoff + map entry) mod 65536 with xoff = 2t mod 256 and yoff = trunc((sin(0.01 t)
// + 1) x 100), and with a threshold 150 where the texel exceeds it, else 0. The map entries
// themselves are derived from their formula in Tunneli.MapEntries.
std::vector<unsigned char> tunnel_by_rule(int32_t t, int32_t threshold) {
    const int32_t xoff = static_cast<int32_t>((2 * static_cast<int64_t>(t)) % 256);
    const int32_t yoff = static_cast<int32_t>((std::sin(0.01 * t) + 1.0) * 100.0) % 256;
    std::vector<unsigned char> frame(kScreenBytes);
    for (int p = 0; p < kScreenBytes; ++p) {
        const unsigned char v =
            pictures::texel(((256 * yoff + xoff + muunnos[p]) % 65536 + 65536) % 65536);
        frame[p] = threshold == 0 ? v : (v > threshold ? 150 : 0);
    }
    return frame;
}

// Each pinned hash stands for a frame whose parts are checked against slow, plainly written
// versions elsewhere; the pin then keeps the whole chain from changing unnoticed. Where the
// frame itself can be derived here, `derive` renders it by the rule and the two must agree.
TEST(Golden, EffectFrames) {
    const golden_case cases[] = {
        // zoom against zoom_reference for any step and angle (Zoom.AnyStepOrAngleMatches...),
        // the combine tables at their corners and the uniform-frame recurrence (Kokko.*).
        {"kokko", kokko_frames, 0xa4da52c5141c52d3, nullptr},
        // both filters against the window sum blur_line_reference, on rectangles with a pitch
        // (Maf.RunningSumMatchesWindowSum, Maf.RectangleWithPitchTouchesOnlyItself).
        {"maf", maf_frames, 0x7a88b48a679fc7e5, nullptr},
        // derived here from the map and the time offsets (tunnel_by_rule).
        {"tunneli_texture", [] { return tunnel_frame(1234, 0); }, 0x03b9169a264d0cd8,
         [] { return tunnel_by_rule(1234, 0); }},
        {"tunneli_threshold", [] { return tunnel_frame(77, 60); }, 0xfbdd52fce4c571d3,
         [] { return tunnel_by_rule(77, 60); }},
        // the composition against reference_picture over many clips and positions
        // (Video.CompositionMatchesPlainRule), the loop order and the position advance.
        {"video", video_frames, 0x0b833c355d298423, nullptr},
        // every strip and placement against text_reference (Text.PlacementsAreClippedToTheFrame).
        {"text", text_frame, 0x9206040491da2276, nullptr},
        // blox against blox_reference (Blox.MatchesPlainVersionForAnyCellSize), the marks of
        // noise (Noise.*) and the rows and holes of filmi (Filmi.PositionsAndHoles).
        {"post", post_frame, 0x4ce707276b63eca3, nullptr},
        // the 40-pixel tiles and the dot kernel, clipped dots and white fills (Mosaic.*,
        // Halftone.*).
        {"mosaic_halftone", mosaic_halftone_frame, 0xbd5acdb56db9168a, nullptr},
    };
    for (const auto &gc : cases) {
        const auto frame = gc.render();
        ASSERT_EQ(frame.size(), static_cast<size_t>(kScreenBytes));
        pictures::dump_pgm(std::string("golden_") + gc.name, frame.data());
        if (gc.derive) {
            EXPECT_TRUE(pictures::same_frame(frame, gc.derive())) << gc.name;
        }
        EXPECT_EQ(pictures::fnv1a(frame), gc.hash)
            << gc.name << ": got 0x" << std::hex << pictures::fnv1a(frame);
    }
}

} // namespace
