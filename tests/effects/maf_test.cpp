/*
 * Tests vert_maf and horiz_maf against a plain window sum. Each output pixel is the sum, over L
 * places along its column or row clipped to the line, of each input pixel divided by L on its own.
 * blur_line feeds one line through either filter, and blur_line_reference computes the same sum
 * slowly. Edge cases, random lines, long lines and sub-rectangles with a pitch are all compared
 * against it. init_maf runs first in each test and fills maf_divtable.
 */
#include "effects/maf.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/pictures.h"

namespace {

class Maf : public ::testing::Test {
  protected:
    void SetUp() override { init_maf(); }
};

// One 1 x n column through vert_maf (and the same as a row through horiz_maf).
std::vector<int> blur_line(const std::vector<unsigned char> &line, int L, bool vertical) {
    const int n = static_cast<int>(line.size());
    // Any pixel the filter leaves unwritten stays 77 and shows up in the comparison.
    std::vector<unsigned char> out(line.size(), 77);
    // A column is 1 wide and n high with pitch 1, so its pixels are adjacent; a row is n wide and
    // 1 high with pitch n.
    if (vertical)
        vert_maf(line.data(), out.data(), 0, 0, 0, 0, 1, n, 1, 200, L);
    else
        horiz_maf(line.data(), out.data(), 0, 0, 0, 0, n, 1, n, 200, L);
    // The result is returned as ints so that a mismatch prints numbers, not characters.
    return std::vector<int>(out.begin(), out.end());
}

// Slow window sum: o[k] = sum of table(L, s[m]) for m from k - g + 1 to k + h inside the line.
std::vector<int> blur_line_reference(const std::vector<unsigned char> &line, int L) {
    // The window reaches h places ahead and g - 1 behind, L places in all. For L = 10 it runs from
    // k - 4 to k + 5.
    const int n = static_cast<int>(line.size()), h = L / 2, g = L - h;
    std::vector<int> out(n);
    for (int k = 0; k < n; ++k) {
        int sum = 0;
        for (int m = std::max(0, k - g + 1); m <= std::min(n - 1, k + h); ++m)
            sum += L == 0 ? 0 : line[m] / L;
        out[k] = sum;
    }
    return out;
}

TEST_F(Maf, DivisionTable) {
    // Row L holds v div L, for example 99 div 10 = 9 and 255 div 639 = 0; row 0 cannot divide and
    // holds 255.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(maf_divtable[v], 255) << "row 0, value " << v;
    EXPECT_EQ(maf_divtable[256 * 10 + 99], 9);
    EXPECT_EQ(maf_divtable[256 * 639 + 255], 0);
    EXPECT_EQ(maf_divtable[256 * 1 + 255], 255);
}

TEST_F(Maf, EdgeCasesOfOneLine) {
    struct line_case {
        const char *what;
        std::vector<unsigned char> line;
        int L;
        std::vector<int> want;
    };
    // With L = 10, each term is 200 div 10 = 20 and a full window gives 200. The first pixel sums
    // 6 terms (120), while the last sums only 5 (100).
    std::vector<unsigned char> col200(200, 200);
    std::vector<int> want200(200, 200);
    const int rise[] = {120, 140, 160, 180}; // pixels 0..5, 0..6, ...: 6 x 20 upwards
    const int fall[] = {180, 160, 140, 120, 100};
    for (int k = 0; k < 4; ++k) want200[k] = rise[k];
    for (int k = 0; k < 5; ++k) want200[195 + k] = fall[k];

    std::vector<unsigned char> ramp(12);
    for (int i = 0; i < 12; ++i) ramp[i] = static_cast<unsigned char>(20 * i);
    // Over 99, each term is 9: pixel 0 sums 6 terms (54) and pixel 29 sums 5 (45). With L = n = 6
    // over 60, each term is 10; pixel 0 sees 4 terms, pixel 2 all 6 and pixel 5 only 3.
    const std::vector<line_case> cases = {
        {"L = 1 copies", ramp, 1, std::vector<int>(ramp.begin(), ramp.end())},
        {"L = 0 gives 0", ramp, 0, std::vector<int>(12, 0)},
        {"L = 10 over 99: 10 x 9 in the middle",
         std::vector<unsigned char>(30, 99),
         10,
         {54, 63, 72, 81, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90,
          90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 81, 72, 63, 54, 45}},
        {"L = 10 over 9: below L vanishes", std::vector<unsigned char>(30, 9), 10,
         std::vector<int>(30, 0)},
        {"L = 10 over a column of 200", col200, 10, want200},
        {"L = n: partial sums only",
         std::vector<unsigned char>(6, 60),
         6,
         {40, 50, 60, 50, 40, 30}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(blur_line(c.line, c.L, true), c.want) << "vert_maf: " << c.what;
        EXPECT_EQ(blur_line(c.line, c.L, false), c.want) << "horiz_maf: " << c.what;
    }
}

// Every length from 0 to n + 5 over random lines: the running sum equals the window sum. Lengths
// beyond the line are outside the show; they must read nothing outside the line (the input
// vector is exactly n bytes) and still give the window sum.
TEST_F(Maf, RunningSumMatchesWindowSum) {
    std::mt19937 rng(7);
    for (const int n : {1, 2, 3, 7, 40, 200}) {
        std::vector<unsigned char> line(n);
        for (auto &b : line) b = static_cast<unsigned char>(rng() & 255);
        // Lengths past n give windows covering the whole line, which the filters must clip without
        // reading outside it.
        for (int L = 0; L <= n + 5; ++L) {
            const auto want = blur_line_reference(line, L);
            ASSERT_EQ(blur_line(line, L, true), want) << "vert, n " << n << " L " << L;
            ASSERT_EQ(blur_line(line, L, false), want) << "horiz, n " << n << " L " << L;
        }
    }
}

// Rows and columns far longer than the frame's take other paths through the filters.
TEST_F(Maf, LongLines) {
    std::mt19937 rng(12);
    std::vector<unsigned char> line(5000);
    for (auto &b : line) b = static_cast<unsigned char>(rng() & 255);
    // 639 is the largest length accepted; 640 is refused below.
    for (const int L : {0, 1, 2, 10, 61, 639}) {
        const auto want = blur_line_reference(line, L);
        ASSERT_EQ(blur_line(line, L, true), want) << "vert, L " << L;
        ASSERT_EQ(blur_line(line, L, false), want) << "horiz, L " << L;
    }
}

// A sub-rectangle with a pitch: writes exactly the destination rectangle, reads the source
// rectangle, and each column (or row) is filtered on its own.
TEST_F(Maf, RectangleWithPitchTouchesOnlyItself) {
    // Source and destination corners differ, so a filter that mixed them up would write or read
    // the wrong place.
    const int pitch = 320, sx = 17, sy = 9, dx = 101, dy = 33, w = 150, h = 120;
    const auto src = pictures::noisy(8);
    for (const bool vertical : {true, false}) {
        for (const int L : {0, 1, 10, 37, 60}) {
            // The guard bytes catch any write before the first or after the last frame byte.
            pictures::guarded_frame dst(5);
            if (vertical)
                vert_maf(src.data(), dst.data(), sx, sy, dx, dy, w, h, pitch, 200, L);
            else
                horiz_maf(src.data(), dst.data(), sx, sy, dx, dy, w, h, pitch, 200, L);
            ASSERT_TRUE(dst.guards_intact());
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const bool inside = x >= dx && x < dx + w && y >= dy && y < dy + h;
                    if (!inside) {
                        ASSERT_EQ(dst[y * pitch + x], 5) << x << "," << y;
                    }
                }
            // Each line is rebuilt from the source rectangle and checked on its own, so a sum
            // carried from one line into the next would fail.
            const int lines = vertical ? w : h, n = vertical ? h : w;
            for (int l = 0; l < lines; ++l) {
                std::vector<unsigned char> line(n);
                for (int k = 0; k < n; ++k)
                    line[k] =
                        vertical ? src[(sy + k) * pitch + sx + l] : src[(sy + l) * pitch + sx + k];
                const auto want = blur_line_reference(line, L);
                for (int k = 0; k < n; ++k) {
                    const int got =
                        vertical ? dst[(dy + k) * pitch + dx + l] : dst[(dy + l) * pitch + dx + k];
                    ASSERT_EQ(got, want[k])
                        << (vertical ? "column " : "row ") << l << " pixel " << k << " L " << L;
                }
            }
        }
    }
}

TEST_F(Maf, EmptyRectangleOrLengthOutsideTableWritesNothing) {
    const auto src = pictures::noisy(9);
    const std::vector<unsigned char> untouched(kScreenBytes, 42);
    auto dst = untouched;
    // Zero height and zero width come first, then lengths -1, 640 and 1000, which are all refused.
    horiz_maf(src.data(), dst.data(), 0, 0, 0, 0, 320, 0, 320, 200, 10);
    vert_maf(src.data(), dst.data(), 0, 0, 0, 0, 0, 200, 320, 200, 10);
    vert_maf(src.data(), dst.data(), 0, 0, 0, 0, 320, 200, 320, 200, -1);
    vert_maf(src.data(), dst.data(), 0, 0, 0, 0, 320, 200, 320, 200, 640);
    horiz_maf(src.data(), dst.data(), 0, 0, 0, 0, 320, 200, 320, 200, 1000);
    EXPECT_TRUE(pictures::same_frame(dst, untouched));
}

} // namespace
