// Three hours of the show's module looping, driven with a virtual clock
// exactly as a 2048-frame audio device would drive it, with a reading of the
// music position every 20 ms as the frame loop takes it. The clock passes
// 9999999 ms, the value the position table uses to mark rows not yet reached,
// so from then on only the table's own bound stops the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "data/catalogue.h"
#include "player/loader.h"
#include "player/replay.h"
#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/support/fake_driver.h"

namespace {

constexpr uint32_t kThreeHoursMs = 3u * 60 * 60 * 1000;
constexpr uint32_t kReadingMs = 20;

uint32_t now_ms = 0;

int position_of_index(int index) {
    return index / kStampRows * 100 + index % kStampRows;
}

struct run_result {
    int readings = 0;
    int song_restarts = 0; // times the player went back to an earlier song position
    int first_position_after_sentinel = -1;
    int final_position = -1;
    int final_write_pos = 0;
};

// Plays `duration` ms starting with the clock at `origin`; stops at the first
// broken promise (gtest's fatal failure leaves the loop).
void run(uint32_t origin, uint32_t duration, run_result &r) {
    now_ms = origin;
    const mzx_platform p = mzx_virtual_platform(&now_ms);
    mzx_set_platform(&p);
    mzx_reset();
    reset_player_globals();
    ASSERT_EQ(mzx_init_offline(kMzxRate, kMzxBufferFrames), 1);
    ASSERT_EQ(mzx_get_sized(formula3, kModuleSize), 1) << pt_errorstr;
    mzx_start(kMzxScreenRate);

    const int songlen = pt_songlen;
    int last = mzx_update_position();
    int64_t k = 0; // device buffers rendered
    int last_songpos = pt_songpos;
    for (uint32_t t = 0; t <= duration; t += kReadingMs) {
        while (k * kMzxBufferFrames * 1000 / kMzxRate <= t) {
            const auto at = static_cast<uint32_t>(k * kMzxBufferFrames * 1000 / kMzxRate);
            mzx_render(nullptr, kMzxBufferFrames, origin + at);
            if (pt_songpos < last_songpos) ++r.song_restarts;
            last_songpos = pt_songpos;
            ++k;
        }
        now_ms = origin + t;
        const int pos = mzx_update_position();
        ++r.readings;
        ASSERT_GE(pos, last) << "the music position went back at clock " << now_ms;
        ASSERT_LT(pos % 100, kStampRows) << "clock " << now_ms;
        ASSERT_LT(pos / 100, songlen) << "clock " << now_ms;
        ASSERT_LT(positions_read_pos, positions_write_pos) << "clock " << now_ms;
        if (now_ms > kNotStamped && r.first_position_after_sentinel < 0)
            r.first_position_after_sentinel = pos;
        last = pos;
    }
    r.final_position = last;
    r.final_write_pos = positions_write_pos;
    mzx_set_platform(nullptr);
}

TEST(LongRun, ThreeHoursOfTheLoopingModulePastTheSentinelClock) {
    // Origin 0: the song's first pass is stamped long before the clock reaches
    // the sentinel value. Origin 9990000: the sentinel value is passed while the
    // first pass is still being stamped.
    for (uint32_t origin : {0u, 9990000u}) {
        SCOPED_TRACE(testing::Message() << "clock starts at " << origin);
        run_result r;
        run(origin, kThreeHoursMs, r);
        if (HasFatalFailure()) return;
        std::printf("clock %u..%u ms: %d readings, %d song restarts, %d rows stamped, "
                    "final position %d\n",
                    origin, origin + kThreeHoursMs, r.readings, r.song_restarts, r.final_write_pos,
                    r.final_position);
        EXPECT_EQ(r.readings, static_cast<int>(kThreeHoursMs / kReadingMs) + 1);
        // The module lasts a few minutes, so three hours replay it many times.
        EXPECT_GE(r.song_restarts, 20);
        // Every row of the song was stamped once, and the reading stays on the
        // furthest one: replayed rows get no new stamps.
        ASSERT_GT(r.final_write_pos, 0);
        EXPECT_EQ(r.final_position, position_of_index(r.final_write_pos - 1));
        EXPECT_GE(r.first_position_after_sentinel, 0);
    }
}

} // namespace
