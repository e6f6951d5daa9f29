/*
 * Tests the per-frame planning of the show: show_plan_frame turns a frame clock, a music position
 * and keys into a show_plan, show_start_of_part acts once when a part's row begins,
 * show_apply_keys changes only the current plan, and show_frame runs the whole chain and returns
 * the picture buffer. Planning keeps state from call to call, such as the last part row and the
 * blox and film marks, so the order of calls inside a test matters and the fixture resets
 * everything before each test. show_display_flags, which reads the command line, is tested last
 * without the fixture.
 */
#include "demo/show.h"
#include "demo/timeline.h"
#include "effects/post.h"
#include "effects/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Tables are built once for the suite; before every test the show and video state are reset and
// clips 0 to 9 start at position 0, so state carried from frame to frame never leaks between
// tests.
class ShowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { show_init_tables(); }
    void SetUp() override {
        show_reset();
        video_reset();
        // The clip tests below depend on known starting positions.
        for (int i = 0; i < 10; ++i) videot[i].position = 0;
    }
};

// --- What each frame derives from its rows ---------------------------------------------------

TEST_F(ShowTest, PerFrameValuesFollowTheRows) {
    // Expected plan values at each position; a position's hundreds are the order position and its
    // last two digits the row.
    struct Case {
        int32_t position;
        int clip, tunnel, filmi, kokko, blox, maf;
        int32_t text, text_x, text_y;
    } cases[] = {
        {0, 7, 0, 0, 0, 0, 0, kNoText, 100, 5},    {100, 7, 0, 0, 0, 0, 0, 2, 100, 5},
        {200, 2, 16, 0, 0, 0, 0, kNoText, 100, 5}, {232, 3, 16, 0, 0, 0, 0, kNoText, 100, 5},
        {332, 4, 0, 1, 0, 0, 0, kNoText, 100, 5},  {400, 5, 0, 0, 0, 0, 0, 4, 15, 170},
        {440, 8, 0, 0, 1, 0, 0, 6, 15, 170},       {816, 7, 0, 0, 0, 0, 1, kNoText, 0, 0},
        {1200, 8, 16, 0, 0, 0, 0, kNoText, 0, 0},  {1416, 9, 0, 0, 0, 0, 1, kNoText, 0, 0},
        {1600, 1, 0, 0, 0, 1, 0, 0, 0, 0},         {1712, 1, 0, 0, 0, 1, 0, kNoText, 0, 0},
        {1800, 0, 0, 1, 0, 0, 0, kNoText, 0, 0},
    };
    // Clocks rise by 2 per case and positions only go forward, the way a live run advances, so
    // start-of-part state builds up as it would in the show.
    int32_t clock = 2;
    for (const Case &c : cases) {
        const show_plan p = show_plan_frame(clock, c.position, nullptr, 0);
        clock += 2;
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        EXPECT_EQ(p.clip, c.clip);
        EXPECT_EQ(p.tunnel, c.tunnel);
        EXPECT_TRUE(p.draw_video);
        EXPECT_EQ(p.filmi_switch, c.filmi);
        EXPECT_EQ(p.kokko_selector, c.kokko);
        EXPECT_EQ(p.blox_selector, c.blox);
        EXPECT_EQ(p.maf_selector, c.maf);
        EXPECT_EQ(p.text_index, c.text);
        EXPECT_EQ(p.text_x, c.text_x);
        EXPECT_EQ(p.text_y, c.text_y);
    }
}

// The threshold is 100 x factor in float, truncated: with the factor stored as the float of
// (hundredths x 0.01 in double) that gives back the column for every row. A factor computed
// or rounded differently truncates one below for some rows.
TEST_F(ShowTest, TunnelThresholdEqualsTheFactorColumnOnEveryRow) {
    for (int i = 0; i < kOsatRows; ++i) {
        const show_plan p = show_plan_frame(2 + 2 * i, osat[i][kOsatKey], nullptr, 0);
        EXPECT_EQ(p.tunnel_threshold, osat[i][kOsatSpeedFactor]) << "row " << i;
    }
}

// Position 1840 still plays; only a later position, or Escape at any position, sets quit.
TEST_F(ShowTest, QuitsOnlyAfterPosition1840OrOnEscape) {
    EXPECT_FALSE(show_plan_frame(2, 1840, nullptr, 0).quit);
    EXPECT_TRUE(show_plan_frame(4, 1841, nullptr, 0).quit);
    const int esc[] = {kKeyEscape};
    EXPECT_TRUE(show_plan_frame(6, 0, esc, 1).quit);
}

// --- Start-of-part actions --------------------------------------------------------------------

TEST_F(ShowTest, StartOfPartPrecedence) {
    // triggers is a bit set; the bools say which state the first call must set, zero and turns the
    // counts it must add to the plan.
    struct Case {
        int32_t triggers;
        bool sets_last_part, sets_blox, sets_film, clear;
        int zero, turns;
    } cases[] = {
        {0x1f, true, true, false, false, 0, 1}, // 0x10 wins over 8, 4 and 2; 1 acts alone
        {0x1e, true, true, false, false, 0, 0},
        {0x0e, true, false, true, false, 0, 0}, // 8 wins over 4 and 2
        {0x06, true, false, false, true, 0, 0}, // 4 wins over 2
        {0x03, true, false, false, false, 1, 1},
        {0x09, true, false, true, false, 0, 1},   // the last row of the show
        {0x01, false, false, false, false, 0, 1}, // reversal alone leaves the last part row
        {0x00, false, false, false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "triggers 0x" << std::hex << c.triggers);
        // Unset rows read -1 and unset marks 0, the values the expectations compare against.
        show_loop_state s{-1, -1, 0, 0};
        show_plan p{};
        // Row 5 at clock 70: rows recorded become 5 and marks taken become 70.
        show_start_of_part(s, 5, c.triggers, 70, &p);
        EXPECT_EQ(s.last_part_row, c.sets_last_part ? 5 : -1);
        EXPECT_EQ(s.blox_mark, c.sets_blox ? 70 : 0);
        EXPECT_EQ(s.film_mark, c.sets_film ? 70 : 0);
        EXPECT_EQ(s.last_reversal_row, c.turns ? 5 : -1);
        EXPECT_EQ(p.clear_kokko, c.clear);
        EXPECT_EQ(p.zero_frames, c.zero);
        EXPECT_EQ(p.turns, c.turns);

        // The same row on the next frame acts no more and keeps its marks.
        show_plan again{};
        // Same row at clock 72: marks still at 70 prove the second call takes none again.
        show_start_of_part(s, 5, c.triggers, 72, &again);
        EXPECT_FALSE(again.clear_kokko);
        EXPECT_EQ(again.zero_frames, 0);
        EXPECT_EQ(again.turns, 0);
        EXPECT_EQ(s.blox_mark, c.sets_blox ? 70 : 0);
        EXPECT_EQ(s.film_mark, c.sets_film ? 70 : 0);
    }
}

// Repeated positions (148, 431, 1103) check that a part acts only on its first frame; 148 and 1648
// reverse without setting the last part row, and 1101 to 1103 are rows 35 to 37, each beginning a
// part.
TEST_F(ShowTest, StartOfPartActionsAlongTheTimeline) {
    struct Step {
        int32_t position;
        bool clear;
        int zero, turns;
        int32_t last_part_row;
    } steps[] = {
        {0, false, 0, 0, -1},    {147, false, 0, 0, -1},  {148, false, 0, 1, -1},
        {148, false, 0, 0, -1},  {431, true, 0, 0, 10},   {431, false, 0, 0, 10},
        {1100, false, 0, 0, 10}, {1101, false, 1, 0, 35}, {1102, false, 1, 0, 36},
        {1103, false, 1, 0, 37}, {1103, false, 0, 0, 37}, {1632, false, 1, 0, 63},
        {1648, false, 0, 1, 63}, {1700, false, 0, 0, 63}, {1701, false, 1, 0, 67},
    };
    int32_t clock = 2;
    for (const Step &s : steps) {
        const show_plan p = show_plan_frame(clock, s.position, nullptr, 0);
        clock += 2;
        SCOPED_TRACE(testing::Message() << "position " << s.position << " clock " << p.frame_clock);
        EXPECT_EQ(p.clear_kokko, s.clear);
        EXPECT_EQ(p.zero_frames, s.zero);
        EXPECT_EQ(p.turns, s.turns);
        EXPECT_EQ(show_state().last_part_row, s.last_part_row);
    }
}

// Blocks grow with the time since the last part with trigger 0x10 began; before any such part
// (F3 pressed early) the mark is 0.
TEST_F(ShowTest, BloxArgumentsGrowFromTheBloxMark) {
    // F3 at clock 50 with the mark still 0: trunc(0.5 x 50) = 25 and trunc(0.12 x 50) = 6.
    const int f3[] = {kKeyF3};
    show_plan p = show_plan_frame(50, 0, f3, 1);
    EXPECT_EQ(p.blox_selector, 1);
    EXPECT_EQ(p.blox_a, 25);
    EXPECT_EQ(p.blox_b, 6);

    // Position 1600 begins a 0x10 part at clock 100, so the mark is 100 and both arguments restart
    // from 0.
    p = show_plan_frame(100, 1600, nullptr, 0);
    EXPECT_EQ(show_state().blox_mark, 100);
    EXPECT_EQ(p.blox_a, 0);
    EXPECT_EQ(p.blox_b, 0);
    p = show_plan_frame(350, 1632, nullptr, 0); // a later part with trigger 2 keeps the mark
    EXPECT_EQ(show_state().blox_mark, 100);
    EXPECT_EQ(p.blox_selector, 1);
    // 350 - 100 = 250 units since the mark: 0.5 x 250 = 125 and 0.12 x 250 = 30.
    EXPECT_EQ(p.blox_a, 125);
    EXPECT_EQ(p.blox_b, 30);
    p = show_plan_frame(359, 1740, nullptr, 0);
    EXPECT_EQ(p.blox_a, 129); // trunc(0.5 x 259)
    EXPECT_EQ(p.blox_b, 31);  // trunc(0.12 x 259) = trunc(31.08)
}

// Film strip position: frame clock x 0.015 x factor + 40000, or, from a part with trigger 8,
// (clock - film mark)^1.7 in its place.
TEST_F(ShowTest, FilmPosition) {
    // 200 x 0.015 x -1.0 + 40000 = 39997.
    show_plan p = show_plan_frame(200, 332, nullptr, 0); // factor -1.0, no film timing
    EXPECT_FALSE(p.film_timing);
    EXPECT_FLOAT_EQ(p.film_position, 39997.0f);

    // The film mark equals this clock, so the power term is 0 and the position is exactly 40000.
    p = show_plan_frame(1000, 1800, nullptr, 0); // trigger 9: film mark and one reversal
    EXPECT_TRUE(p.film_timing);
    EXPECT_EQ(show_state().film_mark, 1000);
    EXPECT_EQ(p.turns, 1);
    EXPECT_FLOAT_EQ(p.film_position, 40000.0f);
    // Ten units later the same part acts no more, so the reversal is not repeated.
    p = show_plan_frame(1010, 1810, nullptr, 0);
    EXPECT_EQ(p.turns, 0);
    // 10^1.7 = 50.1187..., x 0.015 x 0.1 = 0.07518: 40000.075 as a float.
    EXPECT_NEAR(p.film_position, 40000.0752f, 0.004f);
    EXPECT_GT(p.film_position, 40000.0f);
}

TEST_F(ShowTest, MafLengthSwingsBetween10And60) {
    int lo = 1000, hi = -1;
    // Position 816 has the maf selector on; sweeping about 2000 clocks finds the extremes of the
    // length.
    for (int32_t clock = 2; clock < 2000; ++clock) {
        const int len = show_plan_frame(clock, 816, nullptr, 0).maf_length;
        lo = std::min(lo, len);
        hi = std::max(hi, len);
    }
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 59); // (sin + 1) x 25 + 10 reaches 60 only at an exact peak
    // 35 = (0 + 1) x 25 + 10, the midpoint of the swing.
    EXPECT_EQ(show_plan_frame(0, 816, nullptr, 0).maf_length, 35);
}

// --- Keys -------------------------------------------------------------------------------------

TEST_F(ShowTest, KeysChangeThisFrameOnly) {
    // From the cases: Up adds 0.05 to the speed; Down subtracts 0.05 only from a positive speed,
    // so 0.03 gives -0.02 and a second Down does nothing; F1 and F2 step their selectors round
    // 0..3, F3 round 0..2, F4 flips filmi; Return and Space count zero frames and turns; Escape
    // quits yet later keys still act; other codes change nothing.
    struct Case {
        std::vector<int> keys;
        float speed_in;
        int kokko_in, maf_in, blox_in, filmi_in;
        float speed;
        int kokko, maf, blox, filmi, zero, turns;
        bool quit;
    } cases[] = {
        {{kKeyUp}, 0.2f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, false},
        {{kKeyDown}, 0.0f, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, false},
        {{kKeyDown}, -0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, false},
        {{kKeyDown}, 0.03f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 0, 0, false},
        {{kKeyDown, kKeyDown}, 0.03f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 0, 0, false},
        {{kKeyUp, kKeyUp, kKeyDown}, 1.0f, 0, 0, 0, 0, 1.05f, 0, 0, 0, 0, 0, 0, false},
        {{kKeyF1, kKeyF1, kKeyF1}, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, false},
        {{kKeyF1}, 1, 1, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, false},
        {{kKeyF1, kKeyF1, kKeyF1, kKeyF1}, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, false},
        {{kKeyF2, kKeyF2}, 1, 0, 1, 0, 0, 1, 0, 3, 0, 0, 0, 0, false},
        {{kKeyF2, kKeyF2, kKeyF2}, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, false},
        {{kKeyF3, kKeyF3}, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, false},
        {{kKeyF3, kKeyF3, kKeyF3}, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, false},
        {{kKeyF4}, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, false},
        {{kKeyF4, kKeyF4}, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, false},
        {{kKeyReturn, kKeyReturn, kKeySpace}, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, false},
        {{kKeyEscape, kKeyF4}, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, true},
        {{'a', 0, -1, 281, 286, 275, 1000}, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        show_plan p{};
        p.video_speed = c.speed_in;
        p.kokko_selector = c.kokko_in;
        p.maf_selector = c.maf_in;
        p.blox_selector = c.blox_in;
        p.filmi_switch = c.filmi_in;
        show_apply_keys(&p, c.keys.data(), static_cast<int>(c.keys.size()));
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_NEAR(p.video_speed, c.speed, 1e-6f);
        EXPECT_EQ(p.kokko_selector, c.kokko);
        EXPECT_EQ(p.maf_selector, c.maf);
        EXPECT_EQ(p.blox_selector, c.blox);
        EXPECT_EQ(p.filmi_switch, c.filmi);
        EXPECT_EQ(p.zero_frames, c.zero);
        EXPECT_EQ(p.turns, c.turns);
        EXPECT_EQ(p.quit, c.quit);
    }

    // The next frame derives its selectors and speed afresh from its row.
    const int keys[] = {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyUp};
    // Keys changed this frame's plan (kokko 1, filmi 1); the next frame without keys is back to
    // row 0's values, speed 0.2 included.
    show_plan p = show_plan_frame(2, 0, keys, 5);
    EXPECT_EQ(p.kokko_selector, 1);
    EXPECT_EQ(p.filmi_switch, 1);
    p = show_plan_frame(4, 0, nullptr, 0);
    EXPECT_EQ(p.kokko_selector, 0);
    EXPECT_EQ(p.maf_selector, 0);
    EXPECT_EQ(p.blox_selector, 0);
    EXPECT_EQ(p.filmi_switch, 0);
    EXPECT_FLOAT_EQ(p.video_speed, 0.2f);
}

// --- The chain as run -------------------------------------------------------------------------

TEST_F(ShowTest, FilmStripFramesTheFinishedPictureIntoTheSecondBuffer) {
    // Starts true so the test sees show_frame clear it.
    bool quit = true;
    const unsigned char *plain = show_frame(2, 0, nullptr, 0, &quit);
    EXPECT_FALSE(quit);

    const int f4[] = {kKeyF4};
    // F4 turns the film strip on, which must return a buffer other than the plain one.
    const unsigned char *film = show_frame(4, 0, f4, 1, &quit);
    ASSERT_NE(film, plain);
    // plain still holds this frame's picture before the film strip: the film must be exactly
    // filmi over it, at the frame clock's position (factor 0 here gives 40000).
    std::vector<unsigned char> src(plain, plain + kFrameBytes), expected(kFrameBytes);
    filmi(expected.data(), src.data(), 40000.0f);
    EXPECT_EQ(0, std::memcmp(film, expected.data(), kFrameBytes));

    // Without F4 the film strip is off and the same plain buffer comes back.
    EXPECT_EQ(show_frame(6, 0, nullptr, 0, &quit), plain);
}

TEST_F(ShowTest, ReturnAndTrigger2RestartTheClipSpaceReversesIt) {
    bool quit = false;
    // Clip 7 at speed 0.2: 10 clock units are 200 ms, 0.2 x 0.025 x 200 = 1 frame unit.
    videot[7].position = 2.5f;
    show_frame(10, 0, nullptr, 0, &quit);
    EXPECT_NEAR(videot[7].position, 3.5f, 1e-4);
    const int ret[] = {kKeyReturn};
    show_frame(20, 0, ret, 1, &quit);
    // Return restarts clip 7 at 0, then this frame's 10 units advance it by 1.0, so the restart
    // comes before the advance.
    EXPECT_NEAR(videot[7].position, 1.0f, 1e-4);
    const int space[] = {kKeySpace};
    videot[7].position = 2.5f;
    // Space reverses the clip: 2.5 - 1.0 = 1.5.
    show_frame(30, 0, space, 1, &quit);
    EXPECT_NEAR(videot[7].position, 1.5f, 1e-4);
    show_frame(40, 0, space, 1, &quit); // forward again
    EXPECT_NEAR(videot[7].position, 2.5f, 1e-4);

    // Rows 35 to 37 each restart clip 1 when they begin (speed 0.8: 2 clock units = 0.8).
    videot[1].position = 7.25f;
    // From 7.25, row 35 begins at 1101 and restarts clip 1; 2 units at speed 0.8 then give 0.8.
    show_frame(42, 1101, nullptr, 0, &quit);
    EXPECT_NEAR(videot[1].position, 0.8f, 1e-4);
    // Same row again: no restart, only the advance, 0.8 + 0.8 = 1.6.
    show_frame(44, 1101, nullptr, 0, &quit);
    EXPECT_NEAR(videot[1].position, 1.6f, 1e-4);
    // Row 36 begins a new part, so clip 1 restarts and ends at 0.8 again.
    show_frame(46, 1102, nullptr, 0, &quit);
    EXPECT_NEAR(videot[1].position, 0.8f, 1e-4);
}

TEST_F(ShowTest, EscapeEndsAfterTheFrameIsRendered) {
    bool quit = false;
    const int esc[] = {kKeyEscape};
    // The frame is still rendered and returned; quit only tells the caller to stop after it.
    const unsigned char *frame = show_frame(2, 500, esc, 1, &quit);
    EXPECT_TRUE(quit);
    EXPECT_NE(frame, nullptr);
}

// Flags are 2 for exactly one argument "-w", or for a program name that, after a final .exe in any
// letter case, ends in lower-case w; extra arguments, "-W", "-w " and "nitrateW" give 0, and
// ".exe" alone gives 0.
TEST(ShowDisplayFlags, WindowOrFullscreenFromTheCommandLine) {
    struct Case {
        std::vector<const char *> argv;
        int flags;
    } cases[] = {
        {{"nitrate"}, 0},
        {{"nitrate", "-w"}, 2},
        {{"nitrate", "-w", "x"}, 0},
        {{"nitrate", "x"}, 0},
        {{"nitrate", "-W"}, 0},
        {{"nitrate", "-w "}, 0},
        {{"nitratew"}, 2},
        {{"./build/nitratew", "-x", "y"}, 2},
        {{"nitrateW"}, 0},
        {{""}, 0},
        {{"", "-w"}, 2},
        {{"w", "-w", "-w"}, 2},
        {{"C:\\Demos\\nitrate 0.1\\nitratew.exe"}, 2},
        {{"nitratew.EXE", "x"}, 2},
        {{"nitrate.exe"}, 0},
        {{"nitrate.exe", "-w"}, 2},
        {{"nitratew.ex"}, 0},
        {{"nitratewexe"}, 0},
        {{".exe"}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(show_display_flags(static_cast<int>(c.argv.size()), c.argv.data()), c.flags)
            << c.argv[0] << " with " << c.argv.size() - 1 << " arguments";
    }
    // An empty command line with a null argv also gives 0.
    EXPECT_EQ(show_display_flags(0, nullptr), 0);
}

} // namespace
