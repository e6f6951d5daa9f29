// Loads a module built from a description and plays it tick by tick through
// the recording driver.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "player/loader.h"
#include "player/replay.h"
#include "player/tuning.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"

inline void PrintTo(const sd_call &c, std::ostream *os) {
    *os << to_string(c);
}

inline sd_call vol(int v) {
    return {sd_op::setvolume, {v}};
}
inline sd_call pan(int p) {
    return {sd_op::setpanning, {p}};
}
inline sd_call smp(int s) {
    return {sd_op::setsample, {s}};
}
inline sd_call per(int p) {
    return {sd_op::setamigaperiod, {p}};
}
inline sd_call ofs(int o) {
    return {sd_op::setoffset, {o}};
}
using calls = std::vector<sd_call>;

// Period of note index n in finetune row f.
inline int period(int n, int f = 0) {
    return tuning[f * kTuningRowLength + n];
}

class PlayerTest : public ::testing::Test {
  protected:
    std::vector<uint8_t> image;

    // A 4-channel "M.K." module of one pattern with two samples of 64 bytes
    // (sample 1 volume 48, sample 2 volume 20), position 0 only.
    static mod_desc basic() {
        mod_desc d;
        d.order = {0};
        d.patterns.resize(1);
        d.samples.push_back(mod_sample_data(std::vector<int8_t>(64, 10), 48));
        d.samples.push_back(mod_sample_data(std::vector<int8_t>(64, 20), 20));
        return d;
    }

    void load(const mod_desc &d) {
        image = build_mod(d);
        fake_driver_install();
        reset_player_globals();
        ASSERT_EQ(pt_takemod(image.data()), 1) << pt_errorstr;
        pt_init();
        fake_driver_clear();
    }

    // One tick; the driver calls it made for one channel.
    calls tick(int channel = 0) {
        fake_driver_clear();
        pt_play();
        return fake_driver_calls_for(channel);
    }

    // `n` ticks; the calls for the channel, one entry per tick.
    std::vector<calls> ticks(int n, int channel = 0) {
        std::vector<calls> out;
        for (int i = 0; i < n; ++i) out.push_back(tick(channel));
        return out;
    }

    // Ticks until the start of row `row` of position `pos` has been played.
    void play_to_row(int pos, int row, int max_ticks = 10000) {
        for (int i = 0; i < max_ticks; ++i) {
            tick();
            if (pt_vbcount == 0 && pt_songpos == pos && pt_rowcount == row) return;
        }
        FAIL() << "never reached position " << pos << " row " << row;
    }

    // Music position after each of `n` calls.
    std::vector<int> positions(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            tick();
            out.push_back(pt_songpos * 100 + pt_rowcount);
        }
        return out;
    }
};
