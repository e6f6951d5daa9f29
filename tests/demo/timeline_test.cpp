/*
 * Checks the demo timeline against its two tables, osat and tekstit, in which each row takes
 * effect from its key position onward. Positions are song position times 100 plus a pattern row,
 * so 1102 is row 2 of song position 11. The tests check the row lookups (osat_row, tekstit_row and
 * the generic timeline_lookup) at fixed positions and at the edges of every row. They also compare
 * the named table rows with bare numbers, and check the clip, strip and flag names, the
 * descriptions and the cue list against expected strings and a direct walk of the song.
 */
#include "demo/timeline.h"

#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each case gives the osat and tekstit rows in force at a position. 147 falls in osat row 1 (key
// 100, next key 148) and tekstit row 2 (key 132). 1104 has no key of its own and stays in row 37
// (key 1103). From 1700 on, tekstit gives row 40, the last row. 999999 stays in the last row of
// each table.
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
    // Both edges of each stretch are checked: the key itself, and one below the next key. Keys
    // must strictly increase, because the last matching row wins, so an equal or lower later key
    // would take over an earlier row's stretch.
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
    // Row 40 repeats key 1700, the key of row 34. Because the last row at or below a position
    // wins, rows 34 to 39 (keys 1700 to 1742) are never returned.
    EXPECT_EQ(tekstit[kTekstitRows - 1][kTekstitKey], 1700);
    EXPECT_EQ(tekstit[kTekstitRows - 1][kTekstitIndex], kNoText);
    for (int32_t p = 1700; p <= 1850; ++p) EXPECT_EQ(tekstit_row(p), kTekstitRows - 1) << p;
    // Only rows 0 to 33 are checked at their upper edge. For row 33 that edge is 1699, one below
    // row 34's key of 1700.
    for (int i = 0; i + 1 < kTekstitRows - 6; ++i)
        EXPECT_EQ(tekstit_row(tekstit[i + 1][kTekstitKey] - 1), i);
}

// The result is the last row, in table order, whose key is at or below the position. At 10, row 1
// (key 10) matches, but row 2 (key 5) comes after it and also matches, so 10 gives row 2. Below
// every key, as at -1, the result is -1.
TEST(Timeline, LastMatchWinsOverUnsortedKeys) {
    const int32_t table[][2] = {{0, 0}, {10, 0}, {5, 0}, {20, 0}};
    struct Case {
        int32_t position;
        int row;
    } cases[] = {{-1, -1}, {0, 0}, {4, 0}, {5, 2}, {9, 2}, {10, 2}, {19, 2}, {20, 3}};
    // The table is passed flat as a pointer to its first element, with 4 rows of 2 columns; the
    // key is the first column of each row.
    for (const Case &c : cases)
        EXPECT_EQ(timeline_lookup(&table[0][0], 4, 2, c.position), c.row) << c.position;
}

// The tables as they stood when their rows were bare numbers (copied from the file before the
// rows were written with names; 255 is kNoText): writing them by name changed no value.
const int32_t kBareOsat[kOsatRows][kOsatColumns] = {
    {0, 7, 20, 0, 0, 0},         {100, 7, 10, 0, 0, 0},      {148, 7, 20, 1, 0, 0},
    {200, 18, 100, 0, 0, 10},    {232, 19, 100, 0, 0, 40},   {300, 18, 200, 0, 0, 100},
    {332, 4, 100, 0, 1, -100},   {348, 4, 10, 0, 1, 100},    {360, 4, 400, 0, 1, 0},
    {400, 5, 80, 0, 0, 0},       {431, 8, 80, 4, 0, 0},      {440, 8, 80, 0, 2, 0},
    {500, 5, 100, 0, 0, 120},    {502, 5, 100, 1, 0, 80},    {516, 5, 50, 1, 0, 50},
    {532, 8, 100, 0, 0, 40},     {534, 8, 100, 1, 0, 50},    {560, 8, 150, 1, 0, 80},
    {600, 6, 60, 0, 0, 0},       {631, 8, 50, 4, 0, 0},      {640, 8, 80, 0, 2, 0},
    {700, 6, 100, 0, 0, 1},      {731, 5, 50, 0, 0, 120},    {800, 7, 100, 0, 1, 100},
    {816, 7, 100, 1, 16, -100},  {832, 7, 100, 1, 1, 100},   {916, 7, 100, 1, 16, -100},
    {932, 7, 100, 0, 1, 100},    {948, 7, 400, 0, 0, 100},   {956, 7, 50, 0, 0, 100},
    {1000, 1, 80, 0, 0, 0},      {1032, 0, 200, 2, 0, 0},    {1044, 0, 200, 1, 0, 0},
    {1056, 0, 50, 1, 0, 0},      {1100, 1, 80, 0, 0, 0},     {1101, 1, 80, 2, 0, 0},
    {1102, 1, 80, 2, 0, 0},      {1103, 1, 80, 2, 0, 0},     {1132, 0, 200, 2, 0, 0},
    {1133, 0, 200, 2, 0, 0},     {1134, 0, 200, 2, 0, 0},    {1135, 0, 200, 2, 0, 0},
    {1136, 0, 200, 2, 0, 0},     {1140, 0, 200, 1, 0, 0},    {1156, 0, 50, 1, 0, 0},
    {1200, 24, 80, 0, 0, 100},   {1231, 21, 80, 0, 0, 20},   {1240, 21, 80, 0, 0, 100},
    {1242, 21, 80, 0, 0, 20},    {1244, 21, 80, 0, 0, 100},  {1300, 24, 100, 0, 0, 0},
    {1302, 24, 100, 1, 0, 0},    {1316, 24, 50, 1, 0, 0},    {1332, 21, 100, 0, 0, 0},
    {1334, 21, 100, 1, 0, 0},    {1360, 21, 150, 1, 0, 0},   {1400, 25, 100, 0, 0, 100},
    {1416, 9, 100, 0, 16, -100}, {1432, 25, 100, 0, 0, 100}, {1500, 25, 100, 0, 0, 100},
    {1516, 9, 100, 0, 16, -100}, {1532, 25, 100, 0, 0, 100}, {1600, 1, 80, 16, 8, 0},
    {1632, 0, 50, 2, 8, 0},      {1648, 0, 50, 1, 8, 0},     {1656, 0, 200, 1, 8, 0},
    {1700, 1, 80, 0, 8, 0},      {1701, 1, 80, 2, 8, 0},     {1702, 1, 80, 2, 8, 0},
    {1703, 1, 80, 2, 8, 0},      {1732, 0, 150, 2, 8, 0},    {1733, 0, 150, 2, 8, 0},
    {1734, 0, 150, 2, 8, 0},     {1735, 0, 150, 2, 8, 0},    {1736, 0, 150, 2, 8, 0},
    {1740, 0, 150, 1, 8, 0},     {1800, 0, 150, 9, 1, 10},
};
// The final row repeats key 1700; it is the row that overrides rows 34 to 39.
const int32_t kBareTekstit[kTekstitRows][kTekstitColumns] = {
    {0, 255, 100, 5},    {100, 2, 100, 5},   {132, 1, 100, 5},     {200, 255, 100, 5},
    {400, 4, 15, 170},   {431, 6, 15, 170},  {500, 4, 15, 170},    {531, 6, 15, 170},
    {600, 5, 180, 115},  {631, 6, 15, 170},  {700, 5, 180, 115},   {731, 4, 15, 170},
    {800, 255, 0, 0},    {838, 10, 50, 0},   {848, 255, 0, 0},     {938, 10, 50, 0},
    {948, 255, 0, 0},    {1000, 0, 0, 0},    {1012, 8, 150, 0},    {1032, 255, 150, 0},
    {1042, 9, 100, 20},  {1100, 0, 0, 0},    {1112, 8, 100, 20},   {1132, 255, 100, 20},
    {1142, 9, 100, 20},  {1200, 255, 0, 0},  {1438, 10, 50, 0},    {1448, 255, 0, 0},
    {1538, 10, 50, 0},   {1548, 255, 0, 0},  {1600, 0, 0, 0},      {1612, 8, 150, 0},
    {1632, 255, 150, 0}, {1642, 9, 100, 20}, {1700, 0, 0, 0},      {1702, 0, 40, 40},
    {1704, 0, 80, 0},    {1712, 8, 100, 20}, {1732, 255, 100, 20}, {1742, 9, 100, 20},
    {1700, 255, 0, 0},
};

// Each cell is compared first, so a failure names its row and column. Then the sizes are checked
// at compile time, and the whole blocks byte for byte.
TEST(Timeline, NamedRowsHoldTheBareNumbersOfBefore) {
    for (int r = 0; r < kOsatRows; ++r)
        for (int c = 0; c < kOsatColumns; ++c)
            EXPECT_EQ(osat[r][c], kBareOsat[r][c]) << "osat row " << r << " column " << c;
    for (int r = 0; r < kTekstitRows; ++r)
        for (int c = 0; c < kTekstitColumns; ++c)
            EXPECT_EQ(tekstit[r][c], kBareTekstit[r][c]) << "tekstit row " << r << " column " << c;
    static_assert(sizeof osat == sizeof kBareOsat, "osat has the same size");
    static_assert(sizeof tekstit == sizeof kBareTekstit, "tekstit has the same size");
    EXPECT_EQ(std::memcmp(osat, kBareOsat, sizeof kBareOsat), 0);
    EXPECT_EQ(std::memcmp(tekstit, kBareTekstit, sizeof kBareTekstit), 0);
}

// The names the rows are written with are the assets' own: a clip constant names the clip whose
// file carries that name, a strip constant the strip that shows those words.
TEST(Timeline, NamesAreTheAssetsOwn) {
    const struct {
        int32_t clip;
        const char *file;
        const char *name;
    } clips[] = {
        {kClipCountdown, "clip0_countdown.raw", "countdown"},
        {kClipDancer, "clip1_dancer.raw", "dancer"},
        {kClipMatch, "clip2_match.raw", "match"},
        {kClipReel, "clip3_reel.raw", "reel"},
        {kClipNut, "clip4_nut.raw", "nut"},
        {kClipWalker, "clip5_walker.raw", "walker"},
        {kClipFace, "clip6_face.raw", "face"},
        {kClipHands, "clip7_hands.raw", "hands"},
        {kClipPour, "clip8_pour.raw", "pour"},
        {kClipFinger, "clip9_finger.raw", "finger"},
    };
    // The list must have exactly kClipCount entries, or some clip index would go unchecked by the
    // loop.
    ASSERT_EQ(sizeof clips / sizeof clips[0], static_cast<size_t>(kClipCount));
    for (const auto &c : clips) {
        EXPECT_STREQ(kClipAssets[c.clip].file, c.file) << "clip " << c.clip;
        EXPECT_STREQ(timeline_clip_name(c.clip), c.name) << "clip " << c.clip;
    }
    // Just below and just above the valid range, the name is "?".
    EXPECT_STREQ(timeline_clip_name(-1), "?");
    EXPECT_STREQ(timeline_clip_name(kClipCount), "?");

    const struct {
        int32_t strip;
        const char *words;
    } strips[] = {
        {kStripOneFrame, "ONE FRAME"},
        {kStripNitrate, "NITRATE"},
        {kStripFromTheVault, "FROM THE VAULT"},
        {kStripSafetyFirst, "SAFETY FIRST"},
        {kStripKeepWalking, "KEEP WALKING"},
        {kStripHoldStill, "HOLD STILL"},
        {kStripFillItUp, "FILL IT UP"},
        {kStripEndOfReel, "END OF REEL"},
        {kStripAtA, "AT A"},
        {kStripTime, "TIME"},
        {kStripBurn, "BURN!"},
    };
    // Likewise, the strips listed must number exactly kTextStrips.
    ASSERT_EQ(sizeof strips / sizeof strips[0], static_cast<size_t>(kTextStrips));
    for (const auto &s : strips) EXPECT_STREQ(timeline_strip_words(s.strip), s.words) << s.strip;
    // kNoText and negative values give a null pointer, not a string.
    EXPECT_EQ(timeline_strip_words(kNoText), nullptr);
    EXPECT_EQ(timeline_strip_words(-1), nullptr);
}

// The two functions join the names of the set bits with " + ", write "none" when no named bit is
// set, and return the length written. With size 8, only 7 characters of "film timing + reverse"
// fit before the terminator, and 7 is returned. With size 1, only the terminator is written.
TEST(Timeline, FlagNamesJoinTheSetFlags) {
    const struct {
        bool trigger;
        int32_t flags;
        int size;
        const char *text;
    } cases[] = {
        {true, 0, 64, "none"},
        {true, kTrigFilm | kTrigReverse, 64, "film timing + reverse"},
        {true, kTrigBlox | kTrigClearFeedback | kTrigRestartClip, 64,
         "blocks mark + clear feedback + restart clip"},
        {true, 0x40, 64, "none"}, // a bit with no name
        {false, kFilterBlur | kFilterFilmStrip, 64, "blur + film strip"},
        {false, kFilterFeedback | kFilterBlocks, 64, "feedback + blocks"},
        {false, 4, 64, "none"},
        {true, kTrigFilm | kTrigReverse, 8, "film ti"}, // cut to the buffer, terminated
        {false, kFilterBlur, 1, ""},
    };
    for (const auto &c : cases) {
        char out[65]; // one more than any size, to see nothing is written past it
        std::memset(out, 'x', sizeof out);
        const int n = c.trigger ? timeline_trigger_names(c.flags, out, c.size)
                                : timeline_filter_names(c.flags, out, c.size);
        EXPECT_STREQ(out, c.text) << "flags " << c.flags << " size " << c.size;
        // The count is the length of the string actually written, cut or not, not the length of
        // the full joined text.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << "flags " << c.flags;
        EXPECT_EQ(out[c.size], 'x') << "written past the buffer, flags " << c.flags;
    }
}

// Descriptions print keys, speeds and factors in hundredths with two decimals: key 332 shows as
// 3.32, speed 20 as 0.20, factor -100 as -1.00. The text line names the row in force, so at 340 it
// is still row 3 from 2.00, and at 1840 it is row 40 from 17.00. A position below every key gives
// "no part" and "no text row".
TEST(Timeline, DescriptionsNameEveryField) {
    const struct {
        int32_t position;
        const char *part, *text;
    } cases[] = {
        {0,
         "part 0 from 0.00: clip hands, tunnel off, speed 0.20, triggers none, filters none, "
         "factor 0.00",
         "text 0 from 0.00: no text"},
        {205,
         "part 3 from 2.00: clip match, tunnel on, speed 1.00, triggers none, filters none, "
         "factor 0.10",
         "text 3 from 2.00: no text"},
        {132,
         "part 1 from 1.00: clip hands, tunnel off, speed 0.10, triggers none, filters none, "
         "factor 0.00",
         "text 2 from 1.32: \"NITRATE\" at 100,5"},
        {340,
         "part 6 from 3.32: clip nut, tunnel off, speed 1.00, triggers none, filters film "
         "strip, factor -1.00",
         "text 3 from 2.00: no text"},
        {1601,
         "part 62 from 16.00: clip dancer, tunnel off, speed 0.80, triggers blocks mark, "
         "filters blocks, factor 0.00",
         "text 30 from 16.00: \"ONE FRAME\" at 0,0"},
        {1840,
         "part 76 from 18.00: clip countdown, tunnel off, speed 1.50, triggers film timing "
         "+ reverse, filters film strip, factor 0.10",
         "text 40 from 17.00: no text"},
        {-1, "no part", "no text row"},
    };
    for (const auto &c : cases) {
        char part[160], text[96];
        // The part description returns the length of the text it wrote.
        EXPECT_EQ(timeline_describe_part(c.position, part, sizeof part),
                  static_cast<int>(std::strlen(c.part)));
        EXPECT_STREQ(part, c.part) << "position " << c.position;
        timeline_describe_text(c.position, text, sizeof text);
        EXPECT_STREQ(text, c.text) << "position " << c.position;
    }
}

// The cues, against the rule applied directly: walking every row of the song in order, a cue
// is where either row in force differs from the row before it.
TEST(Timeline, CuesAreWhereARowInForceChanges) {
    // 0 is always the first cue, and each walked position is compared with the one walked just
    // before it.
    std::vector<int32_t> walked = {0};
    int32_t before = 0;
    for (int32_t songpos = 0; songpos <= 18; ++songpos)
        for (int32_t row = 0; row < 64; ++row) {
            const int32_t p = songpos * 100 + row;
            // Position 0 is already listed, and positions past 1840 are not walked. Pattern rows
            // 64 to 99 of each song position are never visited either.
            if (p == 0 || p > 1840) continue;
            // At 132 only tekstit_row changes (row 1 to row 2), and at 148 only osat_row changes
            // (row 1 to row 2); both count as cues.
            if (osat_row(p) != osat_row(before) || tekstit_row(p) != tekstit_row(before))
                walked.push_back(p);
            before = p;
        }
    const int32_t *cues;
    const int n = timeline_cues(&cues);
    ASSERT_LE(n, kTimelineMaxCues);
    EXPECT_EQ(std::vector<int32_t>(cues, cues + n), walked);
    // Every key names a row of its pattern, which the rule above relies on.
    for (int r = 0; r < kOsatRows; ++r) EXPECT_LT(osat[r][kOsatKey] % 100, 64) << "osat " << r;
    for (int r = 0; r < kTekstitRows; ++r)
        EXPECT_LT(tekstit[r][kTekstitKey] % 100, 64) << "tekstit " << r;
    // Hand-checked corners: text-only and part-only changes count; an overridden key does not.
    const std::vector<int32_t> list(cues, cues + n);
    // These are changes of one table only, including 838, where tekstit row 13 begins inside osat
    // row 25 (key 832), and 1800, where only the part changes.
    for (int32_t p : {100, 132, 148, 838, 1012, 1700, 1800})
        EXPECT_NE(std::find(list.begin(), list.end(), p), list.end()) << p << " is a cue";
    // 1704, 1712 and 1742 are keys of tekstit rows 36, 37 and 39, which row 40 overrides, and they
    // fall inside osat rows that began earlier. 99 is never walked, and at 1840 neither row
    // changes.
    for (int32_t p : {1704, 1712, 1742, 99, 1840})
        EXPECT_EQ(std::find(list.begin(), list.end(), p), list.end()) << p << " is no cue";
}

} // namespace
