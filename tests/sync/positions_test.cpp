// The position table on its own: the writer's gap filling and refusals, the
// reader's strict "earlier than now", its bounds, and time lookups.
#include <gtest/gtest.h>

#include <vector>

#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/sync/virtual_clock.h"

namespace {

class Positions : public on_virtual_clock {
  protected:
    void SetUp() override {
        on_virtual_clock::SetUp();
        position_times_init();
    }
    int read_at(uint32_t t) {
        now_ms = t;
        return mzx_update_position();
    }
};

int index_of(int songpos, int row) {
    return songpos * kStampRows + row;
}

struct stamp {
    int songpos, row, time;
};

TEST_F(Positions, WriterKeepsFirstStampsFillsGapsAndRefusesOthers) {
    struct expect {
        int index;
        int32_t value;
    };
    struct writer_case {
        const char *name;
        std::vector<stamp> stamps;
        std::vector<expect> entries;
        int write_pos;
    };
    const std::vector<writer_case> cases = {
        {"the last stampable row is index 8255",
         {{128, 63, 5}},
         {{0, 5}, {8255, 5}, {8256, kNotStamped}},
         8256},
        {"outside songpos 0..128 or row 0..63 nothing is written",
         {{129, 0, 5}, {0, 64, 5}, {-1, 63, 5}, {0, -1, 5}},
         {{0, kNotStamped}},
         0},
        {"the first stamp of a row wins",
         {{2, 5, 1000}, {2, 5, 1100}},
         {{index_of(2, 5), 1000}},
         index_of(2, 5) + 1},
        {"rows skipped up to a stamp share its time",
         {{3, 5, 100}, {3, 10, 200}},
         {{index_of(3, 5), 100},
          {index_of(3, 6), 200},
          {index_of(3, 10), 200},
          {index_of(3, 11), kNotStamped}},
         index_of(3, 11)},
        {"a row behind the write index (jump back, loop, restart) changes nothing",
         {{3, 5, 100}, {1, 0, 300}, {3, 5, 400}},
         {{index_of(1, 0), 100}, {index_of(3, 5), 100}},
         index_of(3, 6)},
    };
    for (const writer_case &c : cases) {
        SCOPED_TRACE(c.name);
        position_times_init();
        for (const stamp &s : c.stamps) position_times_update(s.songpos, s.row, s.time);
        for (const expect &e : c.entries) EXPECT_EQ(position_times[e.index], e.value) << e.index;
        EXPECT_EQ(positions_write_pos, c.write_pos);
    }
}

TEST_F(Positions, ReaderReportsTheLastRowStampedStrictlyBeforeNow) {
    EXPECT_EQ(mzx_position(), -1); // before the first reading
    EXPECT_EQ(read_at(50), 0);     // nothing stamped yet still reads 0
    EXPECT_EQ(mzx_position(), 0);
    position_times_update(0, 0, 100);
    position_times_update(0, 1, 200);
    position_times_update(0, 63, 300); // rows 2..63 share 300 (a pattern break on row 2)
    position_times_update(1, 0, 400);
    struct reading {
        uint32_t now;
        int position;
    };
    // A reading exactly at a stamp does not report that row yet; 1 ms later it does.
    // A group with one stamp is passed in one reading and shows its last row.
    for (const reading r :
         {reading{100, 0}, reading{101, 0}, reading{200, 0}, reading{201, 1}, reading{301, 63},
          reading{250, 63}, reading{400, 63}, reading{401, 100}, reading{5000, 100}}) {
        EXPECT_EQ(read_at(r.now), r.position) << "at " << r.now;
        EXPECT_EQ(mzx_position(), r.position);
    }
}

TEST_F(Positions, ReaderNeverLeavesTheStampedPartOfTheTable) {
    // After 9999999 ms of clock the sentinel no longer stops the scan: it stops
    // at the last entry written, and the position never decreases.
    position_times_update(0, 0, 9999000);
    position_times_update(1, 10, 9999500);
    EXPECT_EQ(read_at(10000001), 110);
    EXPECT_EQ(positions_read_pos, index_of(1, 10));
    EXPECT_EQ(read_at(4000000000u), 110); // the clock taken as signed: negative, nothing moves
    position_times_update(1, 11, 10000010);
    EXPECT_EQ(read_at(10000011), 111);

    // A table that was never filled (no device, no fallback): every entry 0.
    mzx_reset();
    for (uint32_t t : {0u, 1u, 20000000u}) EXPECT_EQ(read_at(t), 0) << t;
    EXPECT_EQ(positions_read_pos, -1);
}

TEST_F(Positions, TimeOfPositionLooksUpOneRowOrReportsNotReached) {
    for (int i = 0; i < kPositionStamps; ++i) position_times[i] = i;
    struct lookup {
        int position;
        int32_t time;
    };
    for (const lookup l :
         {lookup{1863, 1215}, lookup{0, 0},
          lookup{kStampHighestPosition, kStampMaxSongpos * kStampRows + kStampRows - 1},
          lookup{163, 127}, lookup{164, kNotStamped}, lookup{99, kNotStamped},
          lookup{12900, kNotStamped}, lookup{-1, kNotStamped}, lookup{-100, kNotStamped},
          lookup{2147483647, kNotStamped}})
        EXPECT_EQ(mzx_time_of_position(l.position), l.time) << l.position;
}

} // namespace
