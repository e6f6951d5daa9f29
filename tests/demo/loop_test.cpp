#include "demo/loop.h"
#include "demo/show.h"
#include "effects/video.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A scripted world for show_run: a millisecond clock that moves by a fixed step on every
// reading, music positions handed out per update, keys per frame, and a record of every
// presented frame.
struct FakeWorld {
    uint32_t now = 5000;
    uint32_t step = 1;
    int32_t position = -1;
    int wait_updates_before_zero = 1; // updates that still report -1 before the first 0
    int32_t first_position = 0;       // position of the first rendered frame
    int32_t position_step = 1;        // added per rendered frame
    int32_t first_reading = 0;        // what the first update reports instead of 0
    int updates = 0, plain_reads = 0;
    int frame_updates = 0;
    bool waiting = true;
    std::vector<std::vector<int>> keys_per_frame;
    uint32_t extra_ms_after_frame = 0; // a slow frame: the clock jumps after this one...
    int slow_frame = -1;               // ...presented frame index

    struct Presented {
        const unsigned char *frame;
        int32_t clock, position;
        int ticks_reads_before;
    };
    std::vector<Presented> presented;
    int ticks_reads = 0;
    uint32_t start_of_loop_ticks = 0;

    static uint32_t ticks(void *ctx) {
        auto *w = static_cast<FakeWorld *>(ctx);
        ++w->ticks_reads;
        const uint32_t t = w->now;
        w->now += w->step;
        return t;
    }
    static int poll_keys(void *ctx, int *keys, int max) {
        auto *w = static_cast<FakeWorld *>(ctx);
        const size_t i = w->presented.size();
        if (i >= w->keys_per_frame.size()) return 0;
        int n = 0;
        for (int k : w->keys_per_frame[i])
            if (n < max) keys[n++] = k;
        return n;
    }
    static void present(void *ctx, const unsigned char *frame, int32_t clock, int32_t position) {
        auto *w = static_cast<FakeWorld *>(ctx);
        w->presented.push_back({frame, clock, position, w->ticks_reads});
        if (static_cast<int>(w->presented.size()) - 1 == w->slow_frame)
            w->now += w->extra_ms_after_frame;
    }
    static int32_t music_position(void *ctx, int update) {
        auto *w = static_cast<FakeWorld *>(ctx);
        if (!update) {
            ++w->plain_reads;
            return w->position;
        }
        ++w->updates;
        if (w->updates > 10000) return 0; // a wait that never ends shows up as a count
        if (w->waiting) {
            if (w->updates > w->wait_updates_before_zero) {
                w->position = w->first_reading;
                w->waiting = false;
            }
            return w->position;
        }
        w->position = w->first_position + w->position_step * w->frame_updates++;
        return w->position;
    }

    show_io io() {
        show_io io{};
        io.ticks = ticks;
        io.poll_keys = poll_keys;
        io.present = present;
        io.ctx = this;
        io.music_position = music_position;
        return io;
    }
};

class LoopTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { show_init_tables(); }
    void SetUp() override {
        show_reset();
        video_reset();
    }
};

TEST_F(LoopTest, FirstFrameAtClock2FramesTwoUnitsApartAndTheEndAfter1840) {
    FakeWorld w;
    w.first_position = 1830;
    EXPECT_EQ(show_run(w.io()), 0);

    ASSERT_EQ(w.presented.size(), 12u); // 1830 .. 1841
    EXPECT_EQ(w.presented.front().clock, 2);
    for (size_t i = 1; i < w.presented.size(); ++i)
        EXPECT_EQ(w.presented[i].clock - w.presented[i - 1].clock, 2) << "frame " << i;
    EXPECT_EQ(w.presented[10].position, 1840); // presented, and the show goes on
    EXPECT_EQ(w.presented.back().position, 1841);

    // One position update per rendered frame, besides the start-up wait.
    EXPECT_EQ(w.frame_updates, 12);
    const show_run_stats &s = show_last_run();
    EXPECT_EQ(s.frames, 12);
    EXPECT_EQ(s.last_position, 1841);
    EXPECT_EQ(s.last_frame_clock, 24);
}

TEST_F(LoopTest, CoarseClockSkipsValuesButNeverSharesOne) {
    FakeWorld w;
    w.step = 37; // frame clock 1.85 units per reading
    w.first_position = 1800;
    w.position_step = 2;
    show_run(w.io());
    ASSERT_GE(w.presented.size(), 2u);
    EXPECT_GE(w.presented.front().clock, 2);
    for (size_t i = 1; i < w.presented.size(); ++i)
        EXPECT_GE(w.presented[i].clock - w.presented[i - 1].clock, 2) << "frame " << i;
}

TEST_F(LoopTest, AfterASlowFrameTheNextFollowsAtOnce) {
    FakeWorld w;
    w.first_position = 1830;
    w.slow_frame = 3;
    w.extra_ms_after_frame = 500; // 25 units
    show_run(w.io());
    ASSERT_GT(w.presented.size(), 5u);
    EXPECT_EQ(w.presented[4].clock, w.presented[3].clock + 25);
    EXPECT_EQ(w.presented[4].ticks_reads_before - w.presented[3].ticks_reads_before, 1);
}

TEST_F(LoopTest, WaitsForTheFirstMusicPositionThenStartsTheClock) {
    FakeWorld w;
    w.wait_updates_before_zero = 3; // three updates still report -1
    w.first_position = 1841;
    show_run(w.io());
    EXPECT_EQ(w.plain_reads, 1); // the position is read once before any update
    EXPECT_EQ(w.updates, 4 + 1); // four in the wait, one for the only frame
    ASSERT_EQ(w.presented.size(), 1u);
    EXPECT_EQ(w.presented[0].clock, 2);
    // Ticks: one before the wait, one at the start, then one per millisecond up to 40 ms.
    EXPECT_EQ(w.presented[0].ticks_reads_before, 2 + 40);
}

// A first reading above 100 could never end the wait (the position never decreases); the loop
// must not hang on it.
TEST_F(LoopTest, FirstReadingAbove100DoesNotHangTheWait) {
    FakeWorld w;
    w.first_reading = 500;
    w.first_position = 1841;
    show_run(w.io());
    EXPECT_EQ(w.updates, 2 + 1);
    EXPECT_EQ(w.presented.size(), 1u);
}

TEST_F(LoopTest, EscapeEndsAfterThatFrameIsPresented) {
    FakeWorld w;
    w.first_position = 0;
    w.keys_per_frame.resize(5);
    w.keys_per_frame[4] = {kKeyEscape};
    EXPECT_EQ(show_run(w.io()), 0);
    EXPECT_EQ(w.presented.size(), 5u);
}

TEST_F(LoopTest, KeysReachTheirFrameOnly) {
    FakeWorld w;
    w.first_position = 1830;
    w.keys_per_frame.resize(3);
    w.keys_per_frame[2] = {kKeyF4};
    show_run(w.io());
    ASSERT_GE(w.presented.size(), 4u);
    EXPECT_EQ(w.presented[1].frame, w.presented[0].frame);
    EXPECT_NE(w.presented[2].frame, w.presented[0].frame); // the film strip's buffer
    EXPECT_EQ(w.presented[3].frame, w.presented[0].frame);
}

} // namespace
