#include "effects/tunneli.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/pictures.h"

namespace {

class Tunneli : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { init_tunneli(); }
};

TEST_F(Tunneli, MapEntries) {
    const int32_t row0[] = {2318, 2320, 2321, 2579, 2580};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(muunnos[c], row0[c]) << "row 0 column " << c;
    EXPECT_EQ(muunnos[320 * 100 + 160], 25760) << "centre: v = 100, u = 160";
    EXPECT_EQ(muunnos[kScreenBytes - 1], 51521) << "last pixel";
    const auto [lo, hi] = std::minmax_element(muunnos, muunnos + kScreenBytes);
    EXPECT_EQ(*lo, 1073);
    EXPECT_EQ(*hi, 53564);
}

// The whole frame for a time t is texel (base + map entry) mod 65536, with base from the
// time: 256 yoff + xoff.
TEST_F(Tunneli, TimeOffsets) {
    struct offset_case {
        int32_t t;
        int32_t base;
        const char *what;
    };
    const offset_case cases[] = {
        {0, 25600, "xoff 0, yoff 100"},
        {1, 256 * 100 + 2, "yoff trunc((sin 0.01 + 1) 100) = 100"},
        {128, 256 * 195, "2 x 128 wraps to 0; yoff trunc(195.8)"},
        {471, 174, "sin close to -1: yoff 0; xoff 942 mod 256"},
        {-3, 256 * 97 - 6, "negative t: remainder keeps the sign"},
    };
    std::vector<unsigned char> dst(kScreenBytes);
    for (const auto &c : cases) {
        tunneli(dst.data(), c.t, 0);
        for (int p = 0; p < kScreenBytes; ++p)
            ASSERT_EQ(dst[p], pictures::texel((c.base + muunnos[p]) % 65536))
                << "t " << c.t << " (" << c.what << ") pixel " << p;
    }
    tunneli(dst.data(), 0, 0);
    EXPECT_EQ(dst[320 * 100 + 160], pictures::texel(51360)) << "centre at t = 0: row 200, col 160";
}

TEST_F(Tunneli, ThresholdMode) {
    std::vector<unsigned char> tex(kScreenBytes), thr(kScreenBytes);
    tunneli(tex.data(), 300, 0);
    tunneli(thr.data(), 300, 100);
    for (int p = 0; p < kScreenBytes; ++p)
        ASSERT_EQ(thr[p], tex[p] > 100 ? 150 : 0) << "pixel " << p;

    tunneli(thr.data(), 300, pictures::kBrightestTexel);
    EXPECT_TRUE(pictures::same_frame(thr, pictures::uniform(0))) << "threshold at the brightest";
    tunneli(thr.data(), 300, -1);
    EXPECT_TRUE(pictures::same_frame(thr, pictures::uniform(150))) << "negative threshold";
    tunneli(thr.data(), 300, pictures::kBrightestTexel - 1);
    EXPECT_GT(std::count(thr.begin(), thr.end(), 150), 0) << "one below the brightest lights some";
}

} // namespace
