#include "effects/mosaic.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/pictures.h"

namespace {

int source_x(int x0) {
    return 160 + (50 * x0 - 8000) / 100;
} // truncating division
int source_y(int y0) {
    return 100 + (50 * y0 - 5000) / 100;
}

TEST(Mosaic, SingleSizeTilesMagnifyTheCentreTwice) {
    ASSERT_EQ(mosaic_init(1), 1);
    const int32_t *map = mosaic_lookup();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(map[320 * y + x], 320 * source_y(y) + source_x(x)) << x << "," << y;
    // Spot values of the truncation towards zero: x = 1 reads 160 + (-7950 / 100) = 81.
    EXPECT_EQ(map[1], 320 * 50 + 81);
}

TEST(Mosaic, FortyPixelTiles) {
    ASSERT_EQ(mosaic_init(40), 1);
    const int32_t *map = mosaic_lookup();
    struct point_case {
        int dx, dy, sx, sy;
    };
    const point_case cases[] = {{0, 0, 80, 50},       {40, 0, 100, 50},  {319, 199, 259, 169},
                                {160, 100, 160, 110}, {39, 39, 119, 89}, {200, 120, 180, 110}};
    for (const auto &pc : cases)
        EXPECT_EQ(map[320 * pc.dy + pc.dx], 320 * pc.sy + pc.sx)
            << "destination " << pc.dx << "," << pc.dy;

    // mosaic itself: dst[i] = src[map[i]], every byte written.
    const auto src = pictures::noisy(4);
    std::vector<unsigned char> dst(kScreenBytes, 0);
    mosaic(src.data(), dst.data());
    for (int i = 0; i < kScreenBytes; ++i) ASSERT_EQ(dst[i], src[map[i]]) << "pixel " << i;
}

// Every size from 1 to 150 keeps every source index inside the frame and in the source row and
// column its tile asks for; sizes outside are refused and leave the map as it was.
TEST(Mosaic, SizesInsideAndOutsideTheRange) {
    for (int a = 1; a <= 150; ++a) {
        ASSERT_EQ(mosaic_init(a), 1);
        const int32_t *map = mosaic_lookup();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int x0 = x / a * a, y0 = y / a * a;
                const int sx = source_x(x0) + x - x0, sy = source_y(y0) + y - y0;
                ASSERT_TRUE(sx >= 0 && sx < 320 && sy >= 0 && sy < 200) << "a " << a;
                ASSERT_EQ(map[320 * y + x], 320 * sy + sx) << "a " << a << " at " << x << "," << y;
            }
    }
    ASSERT_EQ(mosaic_init(40), 1);
    const std::vector<int32_t> before(mosaic_lookup(), mosaic_lookup() + kScreenBytes);
    for (const int a : {0, -1, 151, 1000}) {
        EXPECT_EQ(mosaic_init(a), 0) << "a " << a;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), mosaic_lookup())) << "a " << a;
    }
}

TEST(Halftone, DotKernel) {
    halftone_init(320, 200);
    const int32_t want[7][7] = {
        {-1, -1, 291, 277, 291, -1, -1},     {-1, 262, 212, 192, 212, 262, -1},
        {291, 212, 142, 106, 142, 212, 291}, {277, 192, 106, 21, 106, 192, 277},
        {291, 212, 142, 106, 142, 212, 291}, {-1, 262, 212, 192, 212, 262, -1},
        {-1, -1, 291, 277, 291, -1, -1}};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(halftone_dist(r, c), want[r][c]) << r << "," << c;
}

TEST(Halftone, NothingDrawnWithoutGainOrLight) {
    halftone_init(320, 200);
    const auto base = pictures::gradient();
    const auto white = pictures::uniform(255);
    auto dst = base;
    halftone(dst.data(), white.data(), 0);
    EXPECT_TRUE(pictures::same_frame(dst, base)) << "k = 0";
    halftone(dst.data(), pictures::uniform(0).data(), 256);
    EXPECT_TRUE(pictures::same_frame(dst, base)) << "black source";
    halftone(dst.data(), white.data(), -500);
    EXPECT_TRUE(pictures::same_frame(dst, base)) << "negative gain";
}

// One dot in a 4 x 4 picture: centred on the corner (0, 0), so only the lower right quarter of
// the kernel is inside, and only the centre sample counts (the three others lie outside: were
// they counted as black, the average would be 63 and the dot much smaller).
TEST(Halftone, CornerDotIsClippedAndSampledInside) {
    halftone_init(4, 4);
    std::vector<unsigned char> src(16, 0), dst(16, 0);
    src[0] = 255;
    halftone(dst.data(), src.data(), 256); // o = 255: codes below 255 white, rims ramp[d - 255]
    const std::vector<unsigned char> want = {255, 255, 255, 189, // 277: ramp[22] = 189
                                             255, 255, 255, 147, // 291: ramp[36] = 147
                                             255, 255, 234, 0,   // 262: ramp[7] = 234
                                             189, 147, 0,   0};
    EXPECT_EQ(dst, want);
    halftone_init(320, 200);
}

// White everywhere with k = 256: every kernel cell below 255 is white; a rim cell of one dot can
// only add to what is there.
TEST(Halftone, WhiteSourceFillsDots) {
    halftone_init(320, 200);
    std::vector<unsigned char> dst(kScreenBytes, 0);
    halftone(dst.data(), pictures::uniform(255).data(), 256);
    // The dot at (6, 10) of a row of the first kind and (3, 5) of the staggered kind.
    for (const auto &centre : {std::pair{6, 10}, {3, 5}})
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                const int d = halftone_dist(r, c), x = centre.first - 3 + c,
                          y = centre.second - 3 + r;
                if (d >= 0 && d < 255) {
                    ASSERT_EQ(dst[320 * y + x], 255) << x << "," << y;
                } else if (d > 255) {
                    ASSERT_GE(dst[320 * y + x], 147) << x << "," << y; // at least ramp[36]
                }
            }
    EXPECT_EQ(dst[320 * 199 + 0], 0) << "row 199 lies beyond every dot (last dot row 195)";
}

} // namespace
