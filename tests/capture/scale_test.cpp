// Scaling the 320x200 picture: whole-factor nearest neighbour, and the 4:3 shape by a
// nearest prescale plus an area downscale, checked against slow obvious versions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/capture/scale.h"

namespace {

// Seeded from `seed`, so each test sees the same random picture on every run; each pixel keeps the
// low byte of one draw.
std::vector<uint8_t> random_picture(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(kSourceWidth * kSourceHeight);
    for (uint8_t &v : p) v = static_cast<uint8_t>(rng());
    return p;
}

// A failed plan is reported through EXPECT_TRUE with its error text, but the default geometry is
// still returned, so the calling test carries on and fails on its own checks.
capture_geometry plan(int w, int h, capture_aspect a) {
    capture_geometry g;
    std::string error;
    EXPECT_TRUE(capture_plan(w, h, a, &g, &error)) << error;
    return g;
}

// The factor is the largest whole multiple of 320x200 that fits, and the picture is centred with
// integer halving. For 1920x1080: min(1920/320, 1080/200) = min(6, 5) = 5, so the picture is
// 1600x1000 at x = (1920 - 1600) / 2 = 160, y = (1080 - 1000) / 2 = 40. For 639x399 the odd
// margins round down: x = 319 / 2 = 159.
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
        // Filled with 77, so a pixel the scaler never writes, bars included, fails the comparison.
        std::vector<uint8_t> out(static_cast<size_t>(w) * h, 77);
        s.scale(src.data(), out.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x - g.pic_x, sy = y - g.pic_y;
                const bool inside = sx >= 0 && sy >= 0 && sx < g.pic_width && sy < g.pic_height;
                // Inside the picture, each output pixel must repeat source pixel (sy / factor, sx
                // / factor); every bar pixel must be 0.
                const int want = inside ? src[sy / g.factor * kSourceWidth + sx / g.factor] : 0;
                ASSERT_EQ(out[static_cast<size_t>(y) * w + x], want)
                    << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// The obvious way: build the prescaled picture pixel by pixel, then average each output
// pixel's rectangle over it. Lengths are counted in 1/out of a prescaled pixel, so the
// fractional edge coverage is exact, and the mean is rounded half up.
std::vector<uint8_t> slow_area(const std::vector<uint8_t> &src, const capture_geometry &g) {
    // The prescaled picture's size, e.g. 1600x1200 for pre_x 5 and pre_y 6.
    const int64_t pw = kSourceWidth * g.pre_x, ph = kSourceHeight * g.pre_y;
    const int64_t ow = g.pic_width, oh = g.pic_height;
    std::vector<uint8_t> pre(static_cast<size_t>(pw * ph));
    for (int64_t y = 0; y < ph; ++y)
        for (int64_t x = 0; x < pw; ++x)
            pre[y * pw + x] = src[y / g.pre_y * kSourceWidth + x / g.pre_x];
    // Output pixel i spans [i pw, (i + 1) pw) and prescaled pixel x spans [x ow, (x + 1) ow).
    const auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
        return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    std::vector<uint8_t> out(static_cast<size_t>(ow * oh));
    for (int64_t j = 0; j < oh; ++j)
        for (int64_t i = 0; i < ow; ++i) {
            int64_t sum = 0;
            // Start at the first prescaled row that can overlap output row j (floor of j ph / oh),
            // and stop once a row begins at or past the rectangle's end at (j + 1) ph. The inner
            // loop bounds the columns the same way.
            for (int64_t y = j * ph / oh; y < ph && y * oh < (j + 1) * ph; ++y)
                for (int64_t x = i * pw / ow; x < pw && x * ow < (i + 1) * pw; ++x)
                    sum += overlap(i * pw, (i + 1) * pw, x * ow, (x + 1) * ow) *
                           overlap(j * ph, (j + 1) * ph, y * oh, (y + 1) * oh) * pre[y * pw + x];
            const int64_t den = pw * ph; // the rectangle's area in these units
            // (2 sum + den) / (2 den) is floor(sum / den + 1/2); a mean of exactly 2.5 gives 3.
            out[j * ow + i] = static_cast<uint8_t>((2 * sum + den) / (2 * den));
        }
    return out;
}

// A 5x6 prescale turns 320x200 into 1600x1200, which is 4:3, and that is then averaged down to the
// planned size. For 1000x1000 the picture is 1000x750, centred at y = (1000 - 750) / 2 = 125; for
// 1920x1080 it is 1440x1080 at x = (1920 - 1440) / 2 = 240.
TEST(CaptureScale, FourThreeIsPrescaleThenAreaDownscale) {
    const struct {
        int w, h;
        int pic_w, pic_h, x, y, pre_x, pre_y;
    } cases[] = {
        {1440, 1080, 1440, 1080, 0, 0, 5, 6},
        {1920, 1080, 1440, 1080, 240, 0, 5, 6},
        {640, 480, 640, 480, 0, 0, 5, 6},
        {2880, 2160, 2880, 2160, 0, 0, 10, 12},
        {1000, 1000, 1000, 750, 0, 125, 5, 6},
        {1597, 1198, 1597, 1198, 0, 0, 5, 6}, // sums too large for the division table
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
        // The 2880x2160 geometry is still checked above; only the pixel comparison is skipped.
        if (c.w > 2000) continue; // the slow reference is slow
        capture_scaler s(g);
        std::vector<uint8_t> out(static_cast<size_t>(c.w) * c.h, 77);
        s.scale(src.data(), out.data());
        const std::vector<uint8_t> want_pic = slow_area(src, g);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int sx = x - g.pic_x, sy = y - g.pic_y;
                const uint8_t got = out[static_cast<size_t>(y) * c.w + x];
                const bool bar = sx < 0 || sy < 0 || sx >= g.pic_width || sy >= g.pic_height;
                const int want = bar ? 0 : want_pic[static_cast<size_t>(sy) * g.pic_width + sx];
                ASSERT_EQ(got, want)
                    << c.w << "x" << c.h << (bar ? " bar" : "") << " pixel " << x << "," << y;
            }
    }
}

// A uniform picture has to come out at exactly its level, so the weights of each output pixel must
// add up to the whole and the rounding must not push 255 over or 0 under. Only the picture area is
// compared, and the fill of 1 shows any pixel that is never written.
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

// A width below 320 is refused for the square shape, and a height below 240 for 4:3 at width 320,
// while 320x240 itself is accepted.
TEST(CaptureScale, TooSmallFramesAreRefused) {
    capture_geometry g;
    std::string error;
    EXPECT_FALSE(capture_plan(319, 200, capture_aspect::square, &g, &error));
    EXPECT_NE(error.find("smaller"), std::string::npos);
    EXPECT_FALSE(capture_plan(320, 239, capture_aspect::four_three, &g, &error));
    EXPECT_TRUE(capture_plan(320, 240, capture_aspect::four_three, &g, &error));
}

} // namespace
