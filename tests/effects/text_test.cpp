#include "effects/text.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "data/catalogue.h"
#include "player/random.h"
#include "tests/effects/pictures.h"

namespace {

// The row offset text_put will draw with after pt_srand(seed): the low bit of the first draw.
int jitter_after(unsigned seed) {
    pt_srand(seed);
    const int r = pt_rand();
    pt_srand(seed);
    return r & 1;
}

// Row 0 of strip 0 holds runs: 200 210 220 at columns 10..12, 77 alone at 20, 254 254 at 30..31.
TEST(Text, RunsLoseTheirFirstPixelAndShiftLeft) {
    struct run_case {
        int32_t t;
        int shift; // bit 5 of the frame clock
    };
    const run_case cases[] = {{0, 0}, {31, 0}, {32, 1}, {63, 1}, {64, 0}, {100, 1}};
    for (const auto &rc : cases) {
        std::vector<unsigned char> dst(kScreenBytes, 0);
        dst[320 * 50 + 30 + rc.shift] = 1; // and the row below, for whichever jitter comes
        dst[320 * 51 + 30 + rc.shift] = 1;
        const int dy = jitter_after(1234 + rc.t);
        text_put(dst.data(), 0, 50, 0, rc.t);
        const unsigned char *row = dst.data() + 320 * (50 + dy) + rc.shift;
        EXPECT_EQ(row[10], 210) << "t " << rc.t;
        EXPECT_EQ(row[11], 220) << "t " << rc.t;
        EXPECT_EQ(row[12], 0) << "last pixel of the run ORs a 0";
        EXPECT_EQ(row[20], 0) << "isolated pixel vanishes";
        EXPECT_EQ(row[30], 255) << "keeps its own bits: 1 | 254";
        EXPECT_EQ(row[9], 0);
        // The next picture row (row 1) is blank: that destination row is unchanged.
        const unsigned char *below = dst.data() + 320 * (51 + dy);
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(below[x], x == 30 + rc.shift && dy == 0 ? 1 : 0) << "column " << x;
    }
}

TEST(Text, OneRandomDrawPerCall) {
    for (const int32_t strip : {0, 5, 10, 11, -1}) { // the last two are refused, still one draw
        pt_srand(99);
        pt_rand();
        const int second = pt_rand();
        pt_srand(99);
        std::vector<unsigned char> dst(kScreenBytes);
        text_put(dst.data(), 20, 20, strip, 0);
        EXPECT_EQ(pt_rand(), second) << "strip " << strip;
    }
}

// Plain version: draw into a large canvas by the linear rule, then crop the frame out of it.
std::vector<unsigned char> text_reference(const std::vector<unsigned char> &frame, int x, int y,
                                          int strip, int t, int dy) {
    constexpr int kPad = 400, kW = 320 + 2 * kPad, kH = 200 + 2 * kPad;
    std::vector<unsigned char> canvas(static_cast<size_t>(kW) * kH, 0);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 320; ++c) canvas[(r + kPad) * kW + c + kPad] = frame[320 * r + c];
    const int first = coord[strip], last = coord[strip + 1], b = (t >> 5) & 1;
    for (int i = 0; i < last - first; ++i)
        for (int j = 0; j < 207; ++j) {
            const int row = first + i;
            if (!pictures::text_pixel(row, j)) continue;
            const unsigned char next =
                j < 206 ? pictures::text_pixel(row, j + 1) : pictures::text_pixel(row + 1, 0);
            canvas[(y + dy + i + kPad) * kW + x + b + j + kPad] |= next;
        }
    std::vector<unsigned char> out(kScreenBytes);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 320; ++c) out[320 * r + c] = canvas[(r + kPad) * kW + c + kPad];
    return out;
}

// Every strip at placements inside, across and beyond each edge: clipped to the frame, never a
// byte written outside it, and inside the frame the same as the linear rule.
TEST(Text, PlacementsAreClippedToTheFrame) {
    const int placements[][2] = {{0, 0},    {113, 100}, {180, 162}, {-50, 10},
                                 {250, 30}, {100, -20}, {100, 185}, {-300, 0},
                                 {0, 250},  {319, 199}, {-206, -37}};
    const auto base = pictures::checkerboard(0x10, 0x81);
    for (int strip = 0; strip < kTextStrips; ++strip)
        for (const auto &pl : placements)
            for (const int32_t t : {5, 40}) {
                pictures::guarded_frame dst;
                std::copy(base.begin(), base.end(), dst.data());
                const int dy = jitter_after(strip * 31 + pl[0] + t);
                text_put(dst.data(), pl[0], pl[1], strip, t);
                ASSERT_TRUE(dst.guards_intact())
                    << "strip " << strip << " at " << pl[0] << "," << pl[1];
                const auto want = text_reference(base, pl[0], pl[1], strip, t, dy);
                ASSERT_TRUE(pictures::same_frame(dst.data(), want.data()))
                    << "strip " << strip << " at " << pl[0] << "," << pl[1] << " t " << t;
            }
}

TEST(Text, InvalidStripDrawsNothing) {
    const auto base = pictures::gradient();
    for (const int32_t strip : {-1, 11, 1000}) {
        auto dst = base;
        text_put(dst.data(), 10, 10, strip, 0);
        EXPECT_TRUE(pictures::same_frame(dst, base)) << "strip " << strip;
    }
}

} // namespace
