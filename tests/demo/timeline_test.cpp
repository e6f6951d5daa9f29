#include "demo/timeline.h"

#include <gtest/gtest.h>

namespace {

TEST(Timeline, LookupAtKnownPositions) {
    struct Case {
        int32_t position;
        int part, text;
    } cases[] = {
        {0, 0, 0},      {99, 0, 0},     {147, 1, 2},    {148, 2, 2},      {1101, 35, 21},
        {1102, 36, 21}, {1103, 37, 21}, {1104, 37, 21}, {1600, 62, 30},   {1699, 65, 33},
        {1700, 66, 40}, {1702, 68, 40}, {1741, 75, 40}, {1742, 75, 40},   {1799, 75, 40},
        {1800, 76, 40}, {1840, 76, 40}, {1841, 76, 40}, {999999, 76, 40},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(osat_row(c.position), c.part) << "position " << c.position;
        EXPECT_EQ(tekstit_row(c.position), c.text) << "position " << c.position;
    }
}

// Each osat row holds from its key up to one below the next row's key, the last one for ever.
TEST(Timeline, EveryPartRowCoversItsStretch) {
    for (int i = 0; i < kOsatRows; ++i) {
        const int32_t key = osat[i][kOsatKey];
        EXPECT_EQ(osat_row(key), i);
        if (i + 1 < kOsatRows) {
            EXPECT_LT(key, osat[i + 1][kOsatKey]) << "keys of osat must increase at row " << i;
            EXPECT_EQ(osat_row(osat[i + 1][kOsatKey] - 1), i);
        }
    }
}

// The last tekstit row (key 1700, no text) wins over the six rows before it: from 1700 on no
// text is drawn, and every earlier row still holds its own stretch.
TEST(Timeline, LastTextRowOverridesTheSixBeforeIt) {
    EXPECT_EQ(tekstit[kTekstitRows - 1][kTekstitKey], 1700);
    EXPECT_EQ(tekstit[kTekstitRows - 1][kTekstitIndex], kNoText);
    for (int32_t p = 1700; p <= 1850; ++p) EXPECT_EQ(tekstit_row(p), kTekstitRows - 1) << p;
    for (int i = 0; i + 1 < kTekstitRows - 6; ++i)
        EXPECT_EQ(tekstit_row(tekstit[i + 1][kTekstitKey] - 1), i);
}

TEST(Timeline, LastMatchWinsOverUnsortedKeys) {
    const int32_t table[][2] = {{0, 0}, {10, 0}, {5, 0}, {20, 0}};
    struct Case {
        int32_t position;
        int row;
    } cases[] = {{-1, -1}, {0, 0}, {4, 0}, {5, 2}, {9, 2}, {10, 2}, {19, 2}, {20, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(timeline_lookup(&table[0][0], 4, 2, c.position), c.row) << c.position;
}

} // namespace
