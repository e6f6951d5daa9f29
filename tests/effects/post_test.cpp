/*
 * Tests the blox, noise and filmi post effects against hand-worked numbers and plain reference
 * rules. Most cases run in a guarded_frame, so a write outside the 64000 bytes fails the guard
 * check. blox is checked on uniform frames, where one worked value fixes the whole result, and
 * against blox_reference for many cell sizes. noise runs over a uniform 200 frame, and the changed
 * pixels are sorted into halved and blackened sets that are compared with the dirt stamps and the
 * scratch column. filmi reads a source in which every row holds its own number, so each output row
 * shows which source row it came from.
 */
#include "effects/post.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "data/catalogue.h"
#include "tests/effects/pictures.h"

namespace {

// ---- blox ------------------------------------------------------------------------------------

// Plain version for cell sizes that divide 320 or not: cells cut at the frame's edges.
void blox_reference(std::vector<unsigned char> &buf, int a, int b, int c) {
    // Cells start every a pixels and are cut by std::min at the frame edge. With a = 32 the last
    // cell row starts at 192 and covers only rows 192..199.
    for (int y0 = 0; y0 < 200; y0 += a)
        for (int x0 = 0; x0 < 320; x0 += a) {
            // Only every third pixel is sampled in each direction. For a = 20 that is x = 0, 3,
            // ..., 18, which gives 7 by 7 = 49 samples. count is at least 1 because each cell
            // starts inside the frame.
            long sum = 0, count = 0;
            for (int y = y0; y < std::min(y0 + a, 200); y += 3)
                for (int x = x0; x < std::min(x0 + a, 320); x += 3, ++count)
                    sum += buf[320 * y + x];
            // The sum is scaled by b / 255 before it is divided by the sample count, and both
            // divisions truncate. Uniform 100 with a = 32 gives 121 samples: 12100 x 244 / 255 =
            // 11578, then 11578 / 121 = 95.
            const long v = (sum * b / 255) / count;
            // The offset v + c is added to every pixel of the cell, not only to the sampled ones,
            // and each result is clamped to 0..255. Cells do not overlap, so each cell is measured
            // from bytes that no earlier cell changed.
            for (int y = y0; y < std::min(y0 + a, 200); ++y)
                for (int x = x0; x < std::min(x0 + a, 320); ++x)
                    buf[320 * y + x] = static_cast<unsigned char>(
                        std::clamp<long>(buf[320 * y + x] + v + c, 0, 255));
        }
}

// On a uniform frame every full cell gets the same offset, so the expected output is again a
// uniform frame.
TEST(Blox, UniformFrames) {
    struct uniform_case {
        int a, b, c;
        unsigned char in, out;
        const char *what;
    };
    const uniform_case cases[] = {
        {32, 244, 0, 100, 195, "(121 x 100 x 244 div 255) div 121 = 95"},
        {32, 244, 0, 200, 255, "saturates"},
        {20, 0, 0, 123, 123, "b = 0, c = 0: the first frame after the mark"},
        {20, 0, 7, 100, 107, "c alone"},
        {20, 51, 0, 100, 120, "49 samples: (4900 x 51 div 255) div 49 = 20"},
    };
    for (const auto &uc : cases) {
        auto buf = pictures::uniform(uc.in);
        blox(buf.data(), uc.a, uc.b, uc.c);
        EXPECT_TRUE(pictures::same_frame(buf, pictures::uniform(uc.out))) << uc.what;
    }
    // With b = 0 and c = 0 the offset is zero for any content, so noisy bytes must come back
    // unchanged.
    auto buf = pictures::noisy(1);
    const auto in = buf;
    blox(buf.data(), 20, 0, 0);
    EXPECT_TRUE(pictures::same_frame(buf, in)) << "b = 0, c = 0 leaves any picture unchanged";
}

// Each cell is measured before it changes; the last cell row of size 32 has rows 192..199.
TEST(Blox, MatchesPlainVersionForAnyCellSize) {
    // The sizes include sizes that do not divide 320 or 200 (7, 33), single-pixel cells (1), cells
    // wider than the frame (300, 1000), and c = 255, which saturates everything.
    const int sizes[][3] = {{20, 37, 3}, {32, 244, 0}, {7, 100, 1},    {33, 200, 0},
                            {1, 10, 0},  {300, 80, 2}, {1000, 255, 0}, {3, 255, 255}};
    for (const auto &s : sizes) {
        // The seed follows the cell size, so each case runs on a different picture.
        const auto in = pictures::noisy(10 + s[0]);
        pictures::guarded_frame got;
        std::copy(in.begin(), in.end(), got.data());
        auto want = in;
        blox(got.data(), s[0], s[1], s[2]);
        blox_reference(want, s[0], s[1], s[2]);
        // The guards are checked first, so a write outside the frame is reported before any
        // content mismatch.
        ASSERT_TRUE(got.guards_intact()) << "cell size " << s[0];
        ASSERT_TRUE(pictures::same_frame(got.data(), want.data())) << "cell size " << s[0];
    }
}

// With a step of 0 or less the reference loops would never end, so this test only checks that the
// effect leaves such frames untouched.
TEST(Blox, CellSizeBelowOneDoesNothing) {
    const auto in = pictures::noisy(2);
    for (const int a : {0, -1, -320}) {
        auto buf = in;
        blox(buf.data(), a, 244, 10);
        EXPECT_TRUE(pictures::same_frame(buf, in)) << "cell size " << a;
    }
}

// ---- noise -----------------------------------------------------------------------------------

struct noise_marks {
    // These sets hold pixel indexes (320 y + x). A set compares directly with the result of
    // stamp().
    std::set<int> halved, blackened; // pixel indexes
};

// Runs noise over a uniform 200 frame and sorts the changed pixels (a pixel halved twice is 50).
noise_marks run_noise(int32_t t) {
    // The fill value is 200, so any change shows up: 0 counts as blackened, and any other value
    // counts as halved (100 after one halving, 50 after two).
    pictures::guarded_frame f(200);
    noise(f.data(), t);
    EXPECT_TRUE(f.guards_intact()) << "t " << t;
    noise_marks m;
    for (int p = 0; p < kScreenBytes; ++p) {
        if (f[p] == 0)
            m.blackened.insert(p);
        else if (f[p] != 200)
            m.halved.insert(p);
    }
    return m;
}

// Maps a 4 x 4 row-major mask onto frame indexes from a top-left offset. For example, offset 1000
// is row 3, column 40, because 3 x 320 + 40 = 1000.
std::set<int> stamp(int offset, const unsigned char *mask) {
    std::set<int> s;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (mask[4 * r + c]) s.insert(offset + 320 * r + c);
    return s;
}

TEST(Noise, FrameZero) {
    const auto m = run_noise(0);
    EXPECT_EQ(m.blackened, stamp(1000, dirt)) << "dirt at offset 1000 (row 3, column 40)";
    // Ten specks, the first four at (0, 0), (20, 30), (42, 62), (66, 96); no scratch.
    EXPECT_EQ(m.halved.size(), 10u);
    for (const auto &xy : {std::pair{0, 0}, {20, 30}, {42, 62}, {66, 96}})
        EXPECT_TRUE(m.halved.count(320 * xy.second + xy.first)) << xy.first << "," << xy.second;
}

TEST(Noise, ScratchShowsOnOddSecondsButNotEveryFifteenthFrame) {
    // At t = 50 the dirt comes from dirt2, because 50 is not a multiple of 3. Scratch pixels under
    // the dirt read 0, so only the rows outside the dirt are required to be halved.
    const auto m50 = run_noise(50);
    EXPECT_EQ(m50.blackened, stamp(33368, dirt2)) << "dirt2 at offset 33368";
    for (int y = 0; y < 200; ++y)
        if (!m50.blackened.count(320 * y + 191)) {
            EXPECT_TRUE(m50.halved.count(320 * y + 191)) << "scratch column 191, row " << y;
        }

    struct scratch_case {
        int32_t t;
        bool scratch;
    };
    // The cases fit this rule: the scratch shows when t div 50 is odd and t is not a multiple of
    // 15. For example, 75 falls in second 1 but 75 = 5 x 15, so it has no scratch; 0, 49 and 100
    // fall in even seconds.
    const scratch_case cases[] = {{0, false},  {49, false}, {50, true},   {60, false},
                                  {75, false}, {99, true},  {100, false}, {151, true}};
    for (const auto &sc : cases) {
        const auto m = run_noise(sc.t);
        // Specks halve at most 19 pixels, so a column with 100 or more is the scratch.
        int full_columns = 0;
        // A column counts as full when at least 100 of its 200 rows are halved.
        for (int x = 0; x < 320; ++x) {
            int n = 0;
            for (int y = 0; y < 200; ++y) n += m.halved.count(320 * y + x) > 0;
            full_columns += n >= 100;
        }
        EXPECT_EQ(full_columns, sc.scratch ? 1 : 0) << "t " << sc.t;
        // The dirt stamp lights 9 pixels and dirt2 lights 4; t = 0 and t = 50 show that a multiple
        // of 3 selects dirt.
        EXPECT_EQ(m.blackened.size(), sc.t % 3 == 0 ? 9u : 4u) << "dirt or dirt2 at t " << sc.t;
    }
}

TEST(Noise, SameTimeSameMarks) {
    // Noise depends only on t, so two copies of the same picture at the same time must match
    // exactly.
    auto a = pictures::noisy(3), b = a;
    noise(a.data(), 1234);
    noise(b.data(), 1234);
    EXPECT_TRUE(pictures::same_frame(a, b));
}

// Frame clocks outside 0..12852 (never in the show) still mark only pixels of the frame.
TEST(Noise, AnyTimeStaysInsideTheFrame) {
    // Each run checks the guards inside run_noise. A non-empty blackened set shows that the dirt
    // was still placed somewhere in the frame.
    for (const int32_t t : {-1, -50, -12345, 12853, 100000, std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()}) {
        const auto m = run_noise(t);
        EXPECT_FALSE(m.blackened.empty()) << "t " << t;
    }
}

// ---- filmi -----------------------------------------------------------------------------------

// Each source row holds its own row number in the picture columns.
std::vector<unsigned char> numbered_rows() {
    // Rows are numbered from 1, so even source row 0 differs from the black gap value 0.
    std::vector<unsigned char> f(kScreenBytes);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f[320 * y + x] = static_cast<unsigned char>(y + 1);
    return f;
}

// Which source row film row i shows (-1: black gap), and where its holes are.
void check_film(const unsigned char *dst, int off, const char *what) {
    // pos is the film position of output row i, and b = pos mod 200 is the source row it shows.
    // Rows 9..191 of each 200-row period hold picture, and the other rows are black gap. Holes
    // fill every other 20-row band.
    for (int i = 0; i < 200; ++i) {
        const int pos = i + off, b = pos % 200;
        const bool picture = b >= 9 && b <= 191;
        const bool hole = (pos / 20) % 2 == 1;
        // e narrows the holes by one pixel on the first and last row of each band, so on those
        // rows the left hole covers columns 7..26 instead of 6..27.
        const int e = (pos % 20 == 0 || pos % 20 == 19) ? 1 : 0;
        for (int x = 0; x < 320; ++x) {
            int want = 0;
            // Outside columns 34..285 the only non-zero bytes are holes, which are white (255).
            if (x >= 34 && x <= 285) want = picture ? b + 1 : 0;
            if (hole && ((x >= 6 + e && x <= 27 - e) || (x >= 292 + e && x <= 313 - e))) want = 255;
            ASSERT_EQ(dst[320 * i + x], want) << what << ": row " << i << " column " << x;
        }
    }
}

TEST(Filmi, PositionsAndHoles) {
    const auto src = numbered_rows();
    struct film_case {
        float s;
        int off;
        const char *what;
    };
    // off is 200 times the fractional part of s: 0.5 gives 100, 0.25 gives 50, and whole values
    // give 0.
    const film_case cases[] = {
        {0.0f, 0, "s = 0"},
        {0.5f, 100, "s = 0.5: row i shows source row (i + 100) mod 200"},
        {40000.25f, 50, "the driver's offset of 40000 pictures"},
        {3.0f, 0, "whole pictures"},
    };
    for (const auto &fc : cases) {
        // 77 never appears in the expected output, so a byte filmi left unwritten fails
        // check_film.
        pictures::guarded_frame dst(77);
        filmi(dst.data(), src.data(), fc.s);
        ASSERT_TRUE(dst.guards_intact());
        check_film(dst.data(), fc.off, fc.what);
    }
    // s = 0: holes on rows 20..39, 60..79, ..., 180..199, narrowed on their first and last rows.
    std::vector<unsigned char> dst(kScreenBytes);
    filmi(dst.data(), src.data(), 0.0f);
    // Rows 20 and 60 open a hole band (pos mod 20 = 0), and rows 39, 79 and 199 close one (pos mod
    // 20 = 19). On those rows column 6 stays black and the hole starts at column 7.
    for (const int row : {20, 39, 60, 79, 180, 199}) {
        EXPECT_EQ(dst[320 * row + 6], 0) << "row " << row;
        EXPECT_EQ(dst[320 * row + 7], 255) << "row " << row;
    }
    // Row 21 is inside a band, so its hole reaches full width from column 6.
    EXPECT_EQ(dst[320 * 21 + 6], 255);
    // Row 19 lies in band 0, an even band, so it has no hole.
    EXPECT_EQ(dst[320 * 19 + 10], 0);
}

TEST(Filmi, WritesEveryByte) {
    const auto src = pictures::gradient();
    // Two destinations prefilled with 0 and 255 can only end up equal if every byte is
    // overwritten.
    std::vector<unsigned char> a(kScreenBytes, 0), b(kScreenBytes, 255);
    filmi(a.data(), src.data(), 12.34f);
    filmi(b.data(), src.data(), 12.34f);
    EXPECT_TRUE(pictures::same_frame(a, b));
}

// Positions outside the show's (negative, beyond 32 bits, not a number) stay inside both buffers.
TEST(Filmi, AnyPositionStaysInside) {
    const auto src = numbered_rows();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float s :
         {-0.5f, -1e6f, 1e9f, 1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        pictures::guarded_frame dst(250); // a value filmi never writes from this source
        filmi(dst.data(), src.data(), s);
        ASSERT_TRUE(dst.guards_intact()) << "s " << s;
        for (int p = 0; p < kScreenBytes; ++p)
            ASSERT_NE(dst[p], 250) << "s " << s << " left byte " << p << " unwritten";
    }
    pictures::guarded_frame dst;
    filmi(dst.data(), src.data(), -0.5f); // offset -100 taken mod 200: the same as +0.5
    check_film(dst.data(), 100, "s = -0.5");
}

} // namespace
