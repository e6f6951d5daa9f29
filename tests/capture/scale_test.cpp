// Scaling the 320x200 picture: whole-factor nearest neighbour, and the 4:3 shape by a
// nearest prescale plus an area downscale, checked against slow obvious versions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/capture/scale.h"

namespace {

std::vector<uint8_t> random_picture(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(kSourceWidth * kSourceHeight);
    for (uint8_t &v : p) v = static_cast<uint8_t>(rng());
    return p;
}

capture_geometry plan(int w, int h, capture_aspect a) {
    capture_geometry g;
    std::string error;
    EXPECT_TRUE(capture_plan(w, h, a, &g, &error)) << error;
    return g;
}

TEST(CaptureScale, WholeFactorPlacesPictureAndBars) {
    const struct {
        int w, h, factor, x, y;
    } cases[] = {
        {1600, 1000, 5, 0, 0},   {320, 200, 1, 0, 0},    {1920, 1080, 5, 160, 40},
        {1280, 720, 3, 160, 60}, {639, 399, 1, 159, 99}, {3840, 2160, 10, 320, 80},
    };
    for (const auto &c : cases) {
        const capture_geometry g = plan(c.w, c.h, capture_aspect::square);
        EXPECT_EQ(g.factor, c.factor) << c.w << "x" << c.h;
        EXPECT_EQ(g.pic_x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(g.pic_y, c.y) << c.w << "x" << c.h;
    }
}

TEST(CaptureScale, NearestNeighbourMatchesEveryPixel) {
    const std::vector<uint8_t> src = random_picture(1);
    for (auto [w, h] : {std::pair{1600, 1000}, std::pair{1920, 1080}, std::pair{700, 401}}) {
        const capture_geometry g = plan(w, h, capture_aspect::square);
        capture_scaler s(g);
        std::vector<uint8_t> out(static_cast<size_t>(w) * h, 77);
        s.scale(src.data(), out.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x - g.pic_x, sy = y - g.pic_y;
                const bool inside = sx >= 0 && sy >= 0 && sx < g.pic_width && sy < g.pic_height;
                const int want = inside ? src[sy / g.factor * kSourceWidth + sx / g.factor] : 0;
                ASSERT_EQ(out[static_cast<size_t>(y) * w + x], want)
                    << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// The obvious way: build the prescaled picture pixel by pixel, then average each output
// pixel's rectangle over it with fractional edge coverage, in double.
std::vector<uint8_t> slow_area(const std::vector<uint8_t> &src, const capture_geometry &g) {
    const int pw = kSourceWidth * g.pre_x, ph = kSourceHeight * g.pre_y;
    std::vector<uint8_t> pre(static_cast<size_t>(pw) * ph);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            pre[static_cast<size_t>(y) * pw + x] = src[y / g.pre_y * kSourceWidth + x / g.pre_x];
    std::vector<uint8_t> out(static_cast<size_t>(g.pic_width) * g.pic_height);
    const double sx = static_cast<double>(pw) / g.pic_width,
                 sy = static_cast<double>(ph) / g.pic_height;
    for (int j = 0; j < g.pic_height; ++j)
        for (int i = 0; i < g.pic_width; ++i) {
            const double x0 = i * sx, x1 = (i + 1) * sx, y0 = j * sy, y1 = (j + 1) * sy;
            double sum = 0;
            for (int y = static_cast<int>(y0); y < y1 && y < ph; ++y)
                for (int x = static_cast<int>(x0); x < x1 && x < pw; ++x) {
                    const double cx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                    const double cy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                    sum += cx * cy * pre[static_cast<size_t>(y) * pw + x];
                }
            out[static_cast<size_t>(j) * g.pic_width + i] =
                static_cast<uint8_t>(std::lround(sum / (sx * sy)));
        }
    return out;
}

TEST(CaptureScale, FourThreeIsPrescaleThenAreaDownscale) {
    const struct {
        int w, h;
        int pic_w, pic_h, x, y, pre_x, pre_y;
    } cases[] = {
        {1440, 1080, 1440, 1080, 0, 0, 5, 6},  {1920, 1080, 1440, 1080, 240, 0, 5, 6},
        {640, 480, 640, 480, 0, 0, 5, 6},      {2880, 2160, 2880, 2160, 0, 0, 10, 12},
        {1000, 1000, 1000, 750, 0, 125, 5, 6},
    };
    const std::vector<uint8_t> src = random_picture(2);
    for (const auto &c : cases) {
        const capture_geometry g = plan(c.w, c.h, capture_aspect::four_three);
        EXPECT_EQ(g.pic_width, c.pic_w) << c.w << "x" << c.h;
        EXPECT_EQ(g.pic_height, c.pic_h) << c.w << "x" << c.h;
        EXPECT_EQ(g.pic_x, c.x);
        EXPECT_EQ(g.pic_y, c.y);
        EXPECT_EQ(g.pre_x, c.pre_x);
        EXPECT_EQ(g.pre_y, c.pre_y);
        if (c.w > 2000) continue; // the slow reference is slow
        capture_scaler s(g);
        std::vector<uint8_t> out(static_cast<size_t>(c.w) * c.h, 77);
        s.scale(src.data(), out.data());
        const std::vector<uint8_t> want = slow_area(src, g);
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int sx = x - g.pic_x, sy = y - g.pic_y;
                const uint8_t got = out[static_cast<size_t>(y) * c.w + x];
                if (sx < 0 || sy < 0 || sx >= g.pic_width || sy >= g.pic_height) {
                    ASSERT_EQ(got, 0) << "bar pixel " << x << "," << y;
                    continue;
                }
                // Only a tie at .5 may round the other way in double.
                worst = std::max(worst,
                                 std::abs(got - want[static_cast<size_t>(sy) * g.pic_width + sx]));
            }
        EXPECT_LE(worst, 1) << c.w << "x" << c.h;
    }
}

TEST(CaptureScale, BlackStaysBlackAndWhiteStaysWhite) {
    for (capture_aspect a : {capture_aspect::square, capture_aspect::four_three})
        for (uint8_t level : {0, 255}) {
            const capture_geometry g = plan(1440, 1080, a);
            capture_scaler s(g);
            std::vector<uint8_t> src(kSourceWidth * kSourceHeight, level);
            std::vector<uint8_t> out(1440 * 1080, 1);
            s.scale(src.data(), out.data());
            for (int y = g.pic_y; y < g.pic_y + g.pic_height; ++y)
                for (int x = g.pic_x; x < g.pic_x + g.pic_width; ++x)
                    ASSERT_EQ(out[static_cast<size_t>(y) * 1440 + x], level);
        }
}

TEST(CaptureScale, TooSmallFramesAreRefused) {
    capture_geometry g;
    std::string error;
    EXPECT_FALSE(capture_plan(319, 200, capture_aspect::square, &g, &error));
    EXPECT_NE(error.find("smaller"), std::string::npos);
    EXPECT_FALSE(capture_plan(320, 239, capture_aspect::four_three, &g, &error));
    EXPECT_TRUE(capture_plan(320, 240, capture_aspect::four_three, &g, &error));
}

} // namespace
