#include "effects/tunneli.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/pictures.h"

namespace {

class Tunneli : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { init_tunneli(); }
};

// The map entry of screen pixel (r, c) from its formula in double precision, independently of
// the effect's single-precision tables: u = (c - 160) / d + 160 and v = (r - 100) / d + 100 with
// d = 1 + 0.1 cos(0.01 r) + 0.05 sin(0.1 c), each truncated, entry u + 256 v (less 65536 when v
// passes 255). *margin is how far u and v lie from the next whole number: beyond 0.001 the
// effect's single-precision rounding (a few millionths here) cannot truncate differently. On the
// centre row and column the quotient is exactly 0 in any precision, so that term has no margin
// to keep.
int32_t map_entry_in_double(int r, int c, double *margin) {
    const double d = 1.0 + 0.1 * std::cos(0.01 * r) + 0.05 * std::sin(0.1 * c);
    const double u = (c - 160) / d + 160, v = (r - 100) / d + 100;
    auto gap = [](double x, bool exact) {
        return exact ? 1.0 : std::min(x - std::floor(x), std::ceil(x) - x);
    };
    *margin = std::min(gap(u, c == 160), gap(v, r == 100));
    const int32_t vi = static_cast<int32_t>(v);
    return static_cast<int32_t>(u) + 256 * vi - (vi > 255 ? 65536 : 0);
}

TEST_F(Tunneli, MapEntries) {
    struct entry_case {
        int r, c;
        int32_t pinned; // u + 256 v
        const char *what;
    };
    const entry_case cases[] = {
        {0, 0, 2318, "d = 1.1: u = 14.55, v = 9.09"},
        {0, 1, 2320, "u = 16.11, v = 9.50"},
        {0, 2, 2321, "u = 17.65, v = 9.90"},
        {0, 3, 2579, "u = 19.16, v = 10.30"},
        {0, 4, 2580, "u = 20.65, v = 10.67"},
        {100, 160, 25760, "centre: u = 160, v = 100 for any d"},
        {199, 319, 51521, "last pixel: u = 321.82 (past the texture row), v = 200.76"},
    };
    for (const auto &c : cases) {
        double margin = 0;
        const int32_t derived = map_entry_in_double(c.r, c.c, &margin);
        EXPECT_GT(margin, 1e-3) << c.what << ": too close to a whole number to derive";
        EXPECT_EQ(derived, c.pinned) << c.what;
        EXPECT_EQ(muunnos[kScreenWidth * c.r + c.c], derived) << c.what;
    }
    // The smallest and largest entries of the whole map, against the formula in double; pixels
    // within 0.001 of a whole number are left out of the derivation.
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    int derived_pixels = 0;
    for (int r = 0; r < kScreenHeight; ++r)
        for (int c = 0; c < kScreenWidth; ++c) {
            double margin = 0;
            const int32_t e = map_entry_in_double(r, c, &margin);
            if (margin <= 1e-3) continue;
            ++derived_pixels;
            EXPECT_EQ(muunnos[kScreenWidth * r + c], e) << "row " << r << " column " << c;
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
    EXPECT_GT(derived_pixels, kScreenBytes * 99 / 100);
    const auto [map_lo, map_hi] = std::minmax_element(muunnos, muunnos + kScreenBytes);
    EXPECT_EQ(lo, 1073);
    EXPECT_EQ(hi, 53564);
    EXPECT_EQ(*map_lo, lo);
    EXPECT_EQ(*map_hi, hi);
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
