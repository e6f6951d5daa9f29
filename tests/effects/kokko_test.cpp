/*
 * Checks the trail filter filter_kokko and its zoom against hand-worked arithmetic and against a
 * slow rewrite. filter_kokko is called with a buffer, a time, a step, an angle and a table number.
 * The Kokko fixture builds the tables and zeroes the trail buffer old_screen before each test, so
 * every first frame combines with black trails; tests that need a second clean start call
 * clear_old_kokko again. zoom_reference restates zoom's coordinate rule with 64-bit sums, and zoom
 * is compared with it over 208 settings.
 */
#include "effects/kokko.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/pictures.h"

namespace {

class Kokko : public ::testing::Test {
  protected:
    void SetUp() override {
        init_filter();
        // old_screen outlives each test, so without this a test's first frame would mix with the
        // last frame of the test before it.
        clear_old_kokko();
    }
};

TEST_F(Kokko, CombineTablesAtTheirCorners) {
    struct entry {
        const unsigned char *table;
        int o, n, want;
        const char *what;
    };
    // Each table is read at 256 o + n, where o is the trail value and n is the new pixel. Table 2
    // at 255, 255 gives 127 + 127 = 254, because each half is truncated on its own.
    const entry cases[] = {
        {kerto_taulu1, 255, 255, 255, "table 1 clamps 229 + 51"},
        {kerto_taulu1, 0, 100, 20, "table 1 over black is n div 5"},
        {kerto_taulu1, 200, 3, 180, "table 1: 90 o div 100 + 0"},
        {kerto_taulu2, 255, 255, 254, "table 2"},
        {kerto_taulu2, 3, 3, 2, "table 2 halves each before adding"},
        {kerto_taulu3, 255, 255, 254, "table 3"},
        {kerto_taulu3, 11, 99, 9 + 9, "table 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.table[256 * c.o + c.n], c.want) << c.what << " at o=" << c.o << " n=" << c.n;
    // Entry k is the offset of row k in a 320-wide frame; all 256 entries are checked, although a
    // frame has only 200 rows.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(kertaa_320[k], 320 * k);
}

// Uniform input of value n: every pixel follows v' = min(255, 90 v div 100 + n div 5).
TEST_F(Kokko, UniformFrameBrightensFromAFifthAndSettles) {
    // A uniform input zooms to a uniform picture whatever the step, so both steps must give the
    // same sequence.
    for (const int step : {250, 245}) {
        clear_old_kokko();
        std::vector<unsigned char> shown;
        for (int frame = 0; frame < 60; ++frame) {
            auto buf = pictures::uniform(100);
            filter_kokko(buf.data(), frame, step, 0, 0);
            for (int p = 0; p < kScreenBytes; ++p)
                ASSERT_EQ(buf[p], buf[0]) << "frame " << frame << " pixel " << p;
            shown.push_back(buf[0]);
        }
        // From cleared trails, 0 gives 20. Then 90 x 20 div 100 = 18, plus 20 is 38; 34 + 20 = 54;
        // 48 + 20 = 68.
        const std::vector<unsigned char> start = {20, 38, 54, 68};
        EXPECT_EQ(std::vector<unsigned char>(shown.begin(), shown.begin() + 4), start);
        // 191 is the first value reached from below where the rule returns its input: 90 x 191 =
        // 17190, div 100 is 171, and plus 20 is 191.
        EXPECT_EQ(shown.back(), 191) << "step " << step;
    }
}

TEST_F(Kokko, OtherTablesOverClearedTrails) {
    auto buf = pictures::gradient();
    const auto in = buf;
    // The last argument 1 selects table 2; with o = 0, only the new pixel's half remains.
    filter_kokko(buf.data(), 0, 250, 0, 1);
    for (int p = 0; p < kScreenBytes; ++p) ASSERT_EQ(buf[p], in[p] / 2) << "pixel " << p;
    // The first call left trails of in / 2, which the table 3 check would otherwise see.
    clear_old_kokko();
    buf = in;
    filter_kokko(buf.data(), 0, 250, 0, 7); // any table number above 1 means table 3
    for (int p = 0; p < kScreenBytes; ++p) ASSERT_EQ(buf[p], in[p] / 10) << "pixel " << p;
}

TEST_F(Kokko, TimeArgumentHasNoEffect) {
    std::vector<unsigned char> a, b;
    for (const int32_t t : {0, 123456}) {
        clear_old_kokko();
        auto buf = pictures::gradient();
        // Angle 1 over three frames keeps both the zoom and the trails active; only the time base
        // differs between the two runs.
        for (int frame = 0; frame < 3; ++frame) filter_kokko(buf.data(), t + frame, 250, 1, 0);
        (t == 0 ? a : b) = buf;
    }
    EXPECT_TRUE(pictures::same_frame(a, b));
}

TEST_F(Kokko, ClearForgetsTrails) {
    auto buf = pictures::uniform(200);
    filter_kokko(buf.data(), 0, 250, 0, 0);
    filter_kokko(buf.data(), 1, 250, 0, 0);
    clear_old_kokko();
    for (int p = 0; p < kScreenBytes; ++p) ASSERT_EQ(old_screen[p], 0);
}

// zoom looks rows up in kertaa_320, which init_filter fills at start-up.
class Zoom : public ::testing::Test {
  protected:
    void SetUp() override { init_filter(); }
};

TEST_F(Zoom, UnitStepCopiesAllButRowZero) {
    const auto src = pictures::noisy(1);
    std::vector<unsigned char> dst(kScreenBytes, 7);
    // With step 256 and angle 0, dxc = dyr = 256 and dyc = dxr = 0. That gives x0 = 40960 - 160 x
    // 256 = 0 and y0 = 30720 - 120 x 256 = 0, so destination (j, i) reads source (j, i).
    zoom(dst.data(), src.data(), 320, 200, 256, 256, 0);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(dst[x], 7) << "row 0 has Y = 0 and keeps its value";
    for (int p = 320; p < kScreenBytes; ++p) ASSERT_EQ(dst[p], src[p]) << "pixel " << p;
}

TEST_F(Zoom, ZeroHeightChangesNothing) {
    const auto src = pictures::noisy(2);
    std::vector<unsigned char> dst(kScreenBytes, 9);
    zoom(dst.data(), src.data(), 320, 0, 250, 250, 0);
    zoom(dst.data(), src.data(), 320, -5, 250, 250, 0);
    EXPECT_TRUE(pictures::same_frame(dst, pictures::uniform(9)));
}

// The driver's three settings write every destination pixel and read only columns 2 to 315.
TEST_F(Zoom, ShowSettingsWriteEveryPixelFromInsideTheFrame) {
    // Source columns 2..315 hold their column number mod 200; the columns outside hold 255.
    std::vector<unsigned char> src(kScreenBytes);
    for (int p = 0; p < kScreenBytes; ++p) {
        const int x = p % 320;
        // Inside values run 2..199 and then 0..115, so neither marker 254 nor 255 can come from
        // inside.
        src[p] = (x >= 2 && x <= 315) ? static_cast<unsigned char>(x % 200) : 255;
    }
    const int settings[3][2] = {{250, 0}, {245, 0}, {250, 1}};
    for (const auto &s : settings) {
        std::vector<unsigned char> dst(kScreenBytes, 254); // 254 is never in the source
        zoom(dst.data(), src.data(), 320, 200, s[0], s[0], s[1]);
        for (int p = 0; p < kScreenBytes; ++p) {
            ASSERT_NE(dst[p], 254) << "step " << s[0] << " angle " << s[1] << " pixel " << p;
            ASSERT_NE(dst[p], 255) << "read outside columns 2..315 at pixel " << p;
        }
    }
}

// Slow, obvious zoom: 64-bit coordinates, the row rule 1..51199 and the column rule 0..319
// (pixels whose source lies outside keep their value).
void zoom_reference(unsigned char *dst, const unsigned char *src, int width, int height, int xstep,
                    int ystep, int angle) {
    if (height <= 0) return;
    const double th = (2.0 * angle) * 0.008726646259971648;
    // Components are truncated to whole 1/256-pixel units before widening; only the sums are
    // 64-bit, so steps like 1000 cannot overflow them.
    const int64_t dxc = static_cast<int32_t>(xstep * std::cos(th));
    const int64_t dyc = static_cast<int32_t>(std::sin(-th) * ystep);
    const int64_t dxr = static_cast<int32_t>(std::sin(th) * xstep);
    const int64_t dyr = static_cast<int32_t>(ystep * std::cos(th));
    // This origin puts destination (160, 120) at X = 160 x 256 and Y = 120 x 256, so scaling and
    // turning pivot on that source point.
    const int64_t x0 = 40960 - 160 * dxc - 120 * dxr, y0 = 30720 - 160 * dyc - 120 * dyr;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const int64_t X = x0 + j * dxc + i * dxr, Y = y0 + j * dyc + i * dyr;
            // Y <= 51199 keeps Y >> 8 at 199 or less, and X < 81920 keeps X >> 8 at 319 or less. Y
            // = 0 is excluded, although Y from 1 to 255 still reads row 0.
            if (Y >= 1 && Y <= 51199 && X >= 0 && X < 320 * 256)
                dst[i * width + j] = src[(Y >> 8) * 320 + (X >> 8)];
        }
}

// Any step and angle: never a read outside the source (the vector is exactly 64000 bytes, so
// sanitizer builds catch one), and the same picture as the slow version.
TEST_F(Zoom, AnyStepOrAngleMatchesReferenceAndStaysInside) {
    const auto src = pictures::noisy(3);
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> step(-700, 700), angle(-400, 400);
    const int fixed[][3] = {{250, 250, 0},  {128, 128, 45},   {512, 300, 90}, {256, 256, 180},
                            {-256, 256, 0}, {1000, 1000, 33}, {0, 0, 0},      {600, 20, -30}};
    // The first 8 settings are fixed, including a negative and a zero step; the other 200 come
    // from the generator seeded with 4, so a failure repeats.
    for (int n = 0; n < 208; ++n) {
        int xs, ys, a;
        if (n < 8) {
            xs = fixed[n][0], ys = fixed[n][1], a = fixed[n][2];
        } else {
            xs = step(rng), ys = step(rng), a = angle(rng);
        }
        // Both vectors start at 3, so pixels that neither version writes compare equal.
        std::vector<unsigned char> got(kScreenBytes, 3), want(kScreenBytes, 3);
        zoom(got.data(), src.data(), 320, 200, xs, ys, a);
        zoom_reference(want.data(), src.data(), 320, 200, xs, ys, a);
        ASSERT_TRUE(pictures::same_frame(got, want))
            << "xstep " << xs << " ystep " << ys << " angle " << a;
    }
}

TEST_F(Zoom, SmallerDestinationRectangleUsesItsOwnWidth) {
    const auto src = pictures::noisy(5);
    std::vector<unsigned char> got(100 * 60, 1), want(100 * 60, 1);
    // The reference indexes by the given width of 100 yet still pivots on source (160, 120).
    zoom(got.data(), src.data(), 100, 60, 300, 200, 10);
    zoom_reference(want.data(), src.data(), 100, 60, 300, 200, 10);
    EXPECT_TRUE(pictures::same_frame(got, want));
}

} // namespace
