#include "demo/maker.h"

#include "demo/show.h"
#include "demo/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Maker : public ::testing::Test {
  protected:
    void SetUp() override { maker_reset(); }
};

// Every navigation key from a few positions: the rows of the song's order (64 to a pattern),
// the order positions, the osat keys and the cues, each clamped to the song.
TEST_F(Maker, NavigationKeysJumpToTheirTargets) {
    const struct {
        int key;
        int32_t from, to;
    } cases[] = {
        {kMakerKeyRowForward, 205, 206},
        {kMakerKeyRowForward, 263, 300},
        {kMakerKeyRowBack, 300, 263},
        {kMakerKeyRowBack, 0, 0},
        {kMakerKeyRowForward, 1840, 1840},
        {kMakerKeyRowBack, 1840, 1839},
        {kMakerKeyRowForward, 1839, 1840},
        {kMakerKeyRowForward, 1899, 1840}, // past the end
        {kMakerKeyPatternForward, 205, 300},
        {kMakerKeyPatternBack, 205, 100},
        {kMakerKeyPatternBack, 200, 100},
        {kMakerKeyPatternBack, 30, 0},
        {kMakerKeyPatternForward, 1700, 1800},
        {kMakerKeyPatternForward, 1805, 1840},
        // Parts: the osat row before / after the one in force (keys 148, 200, 232).
        {kMakerKeyPartForward, 205, 232},
        {kMakerKeyPartBack, 205, 148},
        {kMakerKeyPartBack, 200, 148},
        {kMakerKeyPartForward, 199, 200},
        {kMakerKeyPartBack, 50, 0},
        {kMakerKeyPartForward, 1805, 1840}, // last part
        // Cues: text changes count (132), overridden text keys (1704, 1712) do not.
        {kMakerKeyCueForward, 100, 132},
        {kMakerKeyCueForward, 132, 148},
        {kMakerKeyCueBack, 140, 100},
        {kMakerKeyCueBack, 132, 100},
        {kMakerKeyCueForward, 1704, 1732},
        {kMakerKeyCueBack, 1712, 1702},
        {kMakerKeyCueForward, 1800, 1840},
        {kMakerKeyCueBack, 0, 0},
        {kMakerKeySongStart, 1234, 0},
    };
    for (const auto &c : cases) {
        const maker_action a = maker_key(c.key, c.from);
        EXPECT_EQ(a.op, maker_op::jump) << "key " << c.key << " from " << c.from;
        EXPECT_EQ(a.target, c.to) << "key " << c.key << " from " << c.from;
    }
}

// Row steps walk the song's order one row at a time: every target is a row of a pattern and
// a step forward then back returns to where it started.
TEST_F(Maker, RowStepsWalkTheWholeSong) {
    int32_t p = 0;
    int steps = 0;
    while (p < kLastPosition) {
        const int32_t next = maker_step_rows(p, 1);
        ASSERT_GT(next, p);
        ASSERT_LT(next % 100, 64) << next;
        EXPECT_EQ(maker_step_rows(next, -1), p);
        p = next;
        ++steps;
    }
    EXPECT_EQ(steps, 18 * 64 + 40); // order positions 0..17 whole, then rows 0..40 of 18
    EXPECT_EQ(maker_step_rows(0, -5), 0);
    EXPECT_EQ(maker_step_rows(100, 200), 408); // 3 patterns and 8 rows on
    EXPECT_EQ(maker_step_rows(kLastPosition, 1000), kLastPosition);
}

// The show's own keys, and keys nobody uses, are none of the maker's.
TEST_F(Maker, OtherKeysDoNothing) {
    for (int key : {kKeyReturn, kKeyEscape, kKeySpace, kKeyUp, kKeyDown, kKeyF1, kKeyF2, kKeyF3,
                    kKeyF4, int{'a'}, int{'q'}, 0, -1, 4000}) {
        const maker_action a = maker_key(key, 500);
        EXPECT_EQ(a.op, maker_op::none) << "key " << key;
    }
    const maker_state &s = maker_current();
    EXPECT_FALSE(s.paused);
    EXPECT_TRUE(s.overlay);
    EXPECT_FALSE(s.loop);
    EXPECT_EQ(s.mark_in, -1);
    EXPECT_EQ(s.mark_out, -1);
}

TEST_F(Maker, ToggleKeysFlipTheirState) {
    EXPECT_EQ(maker_key(kMakerKeyPause, 10).op, maker_op::pause_toggle);
    EXPECT_TRUE(maker_current().paused);
    EXPECT_EQ(maker_key(kMakerKeyPauseKey, 10).op, maker_op::pause_toggle);
    EXPECT_FALSE(maker_current().paused);
    // A step pauses a running show, and a paused one stays paused.
    EXPECT_EQ(maker_key(kMakerKeyStep, 10).op, maker_op::step_frame);
    EXPECT_TRUE(maker_current().paused);
    EXPECT_EQ(maker_key(kMakerKeyStep, 10).op, maker_op::step_frame);
    EXPECT_TRUE(maker_current().paused);
    EXPECT_EQ(maker_key(kMakerKeyOverlay, 10).op, maker_op::overlay_toggle);
    EXPECT_FALSE(maker_current().overlay);
    EXPECT_EQ(maker_key(kMakerKeyLoop, 10).op, maker_op::loop_toggle);
    EXPECT_TRUE(maker_current().loop);
    // Marks take the position, and a second press at the same place takes the mark away.
    maker_action a = maker_key(kMakerKeyMarkIn, 500);
    EXPECT_EQ(a.op, maker_op::mark_in);
    EXPECT_EQ(a.target, 500);
    EXPECT_EQ(maker_current().mark_in, 500);
    a = maker_key(kMakerKeyMarkOut, 9999); // clamped to the song
    EXPECT_EQ(a.op, maker_op::mark_out);
    EXPECT_EQ(maker_current().mark_out, kLastPosition);
    a = maker_key(kMakerKeyMarkIn, 500);
    EXPECT_EQ(a.target, -1);
    EXPECT_EQ(maker_current().mark_in, -1);
    maker_reset();
    EXPECT_FALSE(maker_current().paused);
    EXPECT_TRUE(maker_current().overlay);
    EXPECT_EQ(maker_current().mark_out, -1);
}

// The loop sends the show back to the in mark when the position passes the out mark, and only
// then: playing up to the mark, marks in the wrong order, no out mark, loop off, and a jump past
// the mark by hand.
TEST_F(Maker, LoopJumpsBackWhenThePositionPassesTheOutMark) {
    struct step {
        int key;          // a key pressed at the frame before (0: none); it jumps to position
        int32_t position; // the frame's position
        int32_t target;   // expected maker_loop_target
    };
    const struct {
        const char *what;
        int32_t in, out; // marks set first (-1: none)
        bool loop;
        std::vector<step> steps;
    } cases[] = {
        {"plays through to the mark, then back",
         400,
         500,
         true,
         {{0, 400, -1}, {0, 463, -1}, {0, 500, -1}, {0, 501, 400}, {0, 401, -1}, {0, 502, 400}}},
        {"marks set the wrong way round", 600, 500, true, {{0, 550, -1}, {0, 601, 500}}},
        {"no in mark: from the start", -1, 300, true, {{0, 250, -1}, {0, 302, 0}}},
        {"no out mark: no loop", 400, -1, true, {{0, 400, -1}, {0, 1800, -1}}},
        {"loop off", 400, 500, false, {{0, 450, -1}, {0, 520, -1}}},
        {"a jump past the mark by hand does not loop",
         100,
         200,
         true,
         {{0, 150, -1},
          {kMakerKeyPatternForward, 200, -1},
          {kMakerKeyPatternForward, 300, -1},
          {0, 301, -1},
          {kMakerKeySongStart, 0, -1},
          {0, 150, -1},
          {0, 201, 100}}},
    };
    for (const auto &c : cases) {
        maker_reset();
        if (c.in >= 0) maker_key(kMakerKeyMarkIn, c.in);
        if (c.out >= 0) maker_key(kMakerKeyMarkOut, c.out);
        if (c.loop) maker_key(kMakerKeyLoop, c.in >= 0 ? c.in : 0);
        int32_t before = 0;
        for (const step &s : c.steps) {
            if (s.key) {
                ASSERT_EQ(maker_key(s.key, before).target, s.position) << c.what;
            }
            before = s.position;
            EXPECT_EQ(maker_loop_target(s.position), s.target)
                << c.what << ", at position " << s.position;
        }
    }
}

} // namespace
