// The engine with the real player and mixer on small synthetic modules: where
// breaks, jumps, loops and the wrap leave the music position, the silent
// fallback when no audio device opens, and the sample trigger counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/replay.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "sync/triggers.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"
#include "tests/sync/virtual_clock.h"

namespace {


constexpr int kRowMs = 6 * 882 * 1000 / kMzxRate; // 120 ms: a row at speed 6, 125 bpm

std::vector<int8_t> square(int n) {
    std::vector<int8_t> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) d[static_cast<size_t>(i)] = (i / 8) % 2 ? 60 : -60;
    return d;
}

// `positions` song positions of plain patterns: a note on row 0 of every
// pattern, so each pattern sounds, and nothing that moves the song.
mod_desc plain_song(int positions) {
    mod_desc m;
    m.patterns.resize(1);
    m.patterns[0].set(0, 0, mod_note(24, 1));
    m.order.assign(static_cast<size_t>(positions), 0);
    m.samples.push_back(mod_sample_loop(square(256), 0, 256));
    return m;
}

struct reading {
    uint32_t at;
    int position;
};

class Music : public on_virtual_clock {
  protected:
    void SetUp() override {
        on_virtual_clock::SetUp();
        reset_player_globals();
    }

    // Loads `m` offline, then plays `ms` milliseconds: buffers of 2048 frames at
    // the times a device would ask for them, and a reading every 20 ms.
    std::vector<reading> play(const mod_desc &m, uint32_t ms) {
        image = build_mod(m);
        EXPECT_EQ(mzx_init_offline(kMzxRate, kMzxBufferFrames), 1);
        EXPECT_EQ(mzx_get(image.data()), 1);
        mzx_start(kMzxScreenRate);
        std::vector<reading> readings;
        int64_t k = 0;
        for (uint32_t t = 0; t <= ms; t += 20) {
            while (k * kMzxBufferFrames * 1000 / kMzxRate <= t) {
                mzx_render(nullptr, kMzxBufferFrames,
                           static_cast<uint32_t>(k * kMzxBufferFrames * 1000 / kMzxRate));
                ++k;
            }
            now_ms = t;
            readings.push_back({t, mzx_update_position()});
        }
        return readings;
    }

    std::vector<uint8_t> image;
};

int count_of(const std::vector<reading> &r, int position) {
    int n = 0;
    for (const reading &x : r) n += x.position == position;
    return n;
}

bool any_between(const std::vector<reading> &r, int lo, int hi) {
    for (const reading &x : r)
        if (x.position >= lo && x.position <= hi) return true;
    return false;
}

void expect_never_decreasing(const std::vector<reading> &r) {
    for (size_t i = 1; i < r.size(); ++i)
        ASSERT_GE(r[i].position, r[i - 1].position) << "at " << r[i].at << " ms";
}

int idx(int songpos, int row) {
    return songpos * kStampRows + row;
}

TEST_F(Music, PatternBreakStampsTheRestOfThePatternAtOnce) {
    mod_desc m = plain_song(5);
    m.patterns.resize(2);
    m.patterns[1].set(10, 0, mod_fx(0xD, 0x05)); // break to row 5 of the next position
    m.order = {0, 0, 0, 1, 0};
    const std::vector<reading> r = play(m, 5 * 64 * kRowMs);
    expect_never_decreasing(r);
    const int32_t group = position_times[idx(3, 10)];
    EXPECT_LT(position_times[idx(3, 9)], group);
    for (int row = 10; row < 64; ++row) EXPECT_EQ(position_times[idx(3, row)], group) << row;
    // The target row follows once its own first tick is mixed; rows 0..4 of the
    // position were jumped over and share its time.
    const int32_t target = position_times[idx(4, 5)];
    EXPECT_GT(target, group);
    EXPECT_EQ(position_times[idx(4, 0)], target);
    // The position reads 363 for the rest of the breaking row: about 5 ticks.
    EXPECT_GE(count_of(r, 363), 3);
    EXPECT_FALSE(any_between(r, 310, 362));
    EXPECT_FALSE(any_between(r, 400, 404));
    EXPECT_GT(count_of(r, 405), 0);
}

TEST_F(Music, ForwardJumpStampsEveryPositionUpToTheTargetAtOnce) {
    mod_desc m = plain_song(5);
    m.patterns.resize(2);
    m.patterns[1].set(20, 1, mod_fx(0xB, 3)); // jump to position 3
    m.order = {0, 1, 0, 0, 0};
    const std::vector<reading> r = play(m, 3 * 64 * kRowMs);
    expect_never_decreasing(r);
    const int32_t group = position_times[idx(1, 20)];
    EXPECT_EQ(position_times[idx(2, 63)], group);
    EXPECT_GT(position_times[idx(3, 0)], group);
    EXPECT_GT(count_of(r, 263), 0);
    EXPECT_FALSE(any_between(r, 120, 262));
}

TEST_F(Music, PatternLoopHoldsThePositionUntilTheLastPass) {
    mod_desc m = plain_song(1);
    m.patterns[0].set(16, 2, mod_fx(0xE, 0x60)); // loop start
    m.patterns[0].set(20, 2, mod_fx(0xE, 0x62)); // back to 16, twice
    const std::vector<reading> r = play(m, 40 * kRowMs);
    expect_never_decreasing(r);
    // Row 20 jumps back on its first tick, so it is stamped only on the third
    // pass, two loops (2 x 5 rows) after row 19.
    EXPECT_GE(position_times[idx(0, 20)] - position_times[idx(0, 19)], 11 * kRowMs - 3);
    EXPECT_GE(count_of(r, 19), 2 * 5 * kRowMs / 20);
    EXPECT_GT(count_of(r, 20), 0);
}

TEST_F(Music, AfterTheWrapThePositionStaysOnTheLastRow) {
    mod_desc m = plain_song(2);
    const uint32_t pass_ms = 2 * 64 * kRowMs;
    const std::vector<reading> r = play(m, pass_ms + 32 * kRowMs);
    const int32_t first_time = mzx_time_of_position(5);
    expect_never_decreasing(r);
    EXPECT_EQ(r.back().position, 163);
    EXPECT_EQ(mzx_time_of_position(5), first_time);
    EXPECT_LT(first_time, 10 * kRowMs);
    // Meanwhile the player really is back in the first position.
    EXPECT_EQ(pt_songpos, 0);
}

TEST_F(Music, MasterVolumeIsLimitedByTheMixer) {
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    EXPECT_EQ(mix_mainvolume, 64);
    const std::pair<double, int> cases[] = {{0.5, 31}, {1.0, 63}, {4.0, 252}, {5.0, 252}};
    for (const auto &c : cases) {
        mzx_set_mastervolume(c.first);
        EXPECT_EQ(mix_mainvolume, c.second) << c.first;
    }
}

// No audio device at all: SDL names a driver that does not exist. The real
// dsp16 driver fails, and the music runs silently on the clock.
TEST_F(Music, WithoutAnAudioDeviceTheMusicRunsSilentlyOnTheClock) {
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    image = build_mod(plain_song(2));
    EXPECT_EQ(mzx_init(kMzxRate, kMzxBufferFrames), 0);
    EXPECT_STREQ(sd_errorstr, "SDL audio error");
    EXPECT_EQ(laite, kMzxSilentMode);
    ASSERT_EQ(mzx_get(image.data()), 1);
    now_ms = 1000;
    mzx_start(kMzxScreenRate);
    // The show's start-up wait ends after one reading.
    EXPECT_EQ(mzx_position(), -1);
    EXPECT_EQ(mzx_update_position(), 0);
    // Position 1, row 0 is entered by the tick at frame 64 x 6 x 882 = 338688 and
    // stamped at the top of the next segment, frame 339570: buffer 165, offset
    // 1650, due at 1000 + 165 x 2048000 / 44100 = 8662 ms; the stamp is
    // 8662 + (3698000 - 4096000) / 44100 = 8662 - 9 = 8653 ms. It becomes the
    // music position at the first reading after that buffer was rendered.
    std::vector<reading> r;
    for (uint32_t t = 1000; t <= 20000; t += 1) {
        now_ms = t;
        r.push_back({t, mzx_update_position()});
    }
    expect_never_decreasing(r);
    EXPECT_EQ(position_times[idx(1, 0)], 8653);
    EXPECT_EQ(r[8661 - 1000].position, 63);
    EXPECT_EQ(r[8662 - 1000].position, 100);
    EXPECT_EQ(r.back().position, 163);
    // Nothing was mixed into a stream, but the channels advanced.
    EXPECT_NE(mix_realchannels[0].pos_int, 0u);
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(Music, GetWithAnEmptyDriverTableLoadsAndTimerTicksPlay) {
    sd_getsample = nullptr;
    sd_setactivechannels = nullptr;
    sd_selectchannel = nullptr;
    sd_setsample = nullptr;
    sd_setamigaperiod = nullptr;
    sd_setvolume = nullptr;
    sd_setpanning = nullptr;
    sd_setoffset = nullptr;
    sd_setmainvolume = nullptr;
    image = build_mod(plain_song(1));
    ASSERT_EQ(mzx_get(image.data()), 1); // timer mode: mzx_init never ran
    for (int i = 0; i < 8; ++i) EXPECT_EQ(timeri(24), 24u);
    EXPECT_EQ(pt_rowcount, 1);
    EXPECT_EQ(mix_channels[0].sample, 1);
    EXPECT_EQ(mzx_update_position(), 0); // nothing stamped in timer mode
}

TEST_F(Music, TriggerCountersCountTicksSinceEachSampleWasStruck) {
    mod_desc m;
    m.order = {0};
    m.patterns.resize(1);
    m.patterns[0]
        .set(0, 0, mod_note(24, 1))             // struck
        .set(0, 1, mod_note(24, 2, 3, 0x10))    // tone portamento: slides, does not strike
        .set(0, 2, mod_period(0, 3))            // sample number without a note
        .set(0, 3, mod_note(30))                // note without a sample number: counter 0
        .set(1, 1, mod_note(24, 2, 5, 0x01))    // tone portamento + volume slide: no strike
        .set(2, 0, mod_note(24, 1, 0xE, 0xE1))  // struck, then the row is delayed once
        .set(3, 2, mod_note(24, 3, 0xF, 0x00)); // speed 0: struck on every tick
    for (int s = 0; s < 3; ++s) m.samples.push_back(mod_sample_data(square(64)));
    image = build_mod(m);
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    ASSERT_EQ(mzx_get(image.data()), 1);
    auto tick = [] {
        pt_play();
        update_sample_trig_times();
    };
    const int32_t *c = aikaa_siita_kun_viimeksi_tavattu;
    tick(); // row 0, first tick
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[2], kTrigNever + 1);
    EXPECT_EQ(c[3], kTrigNever + 1);
    EXPECT_EQ(c[31], kTrigNever + 1);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(c[1], 5);
    tick(); // row 1
    EXPECT_EQ(c[1], 6);
    EXPECT_EQ(c[2], kTrigNever + 7);
    for (int i = 0; i < 6; ++i) tick(); // row 2, first tick at its end
    EXPECT_EQ(c[1], 0);
    for (int i = 0; i < 6; ++i) tick(); // the delayed repeat of row 2 starts again at tick 0
    EXPECT_EQ(pt_vbcount, 0);
    EXPECT_EQ(c[1], 0);
    for (int i = 0; i < 6; ++i) tick(); // row 3: speed 0 from its first tick
    EXPECT_EQ(c[3], 0);
    tick();
    tick();
    EXPECT_EQ(pt_vbtempo, 0);
    EXPECT_EQ(c[3], 0); // struck again on every tick while the song stands
    EXPECT_EQ(c[1], 8);
}

struct condition_case {
    const char *name;
    sync_condition cond;
    int expected;
};

constexpr value_range kAny{0, -1};

sync_condition any_condition() {
    return sync_condition{kAny, kAny, kAny, kAny, kAny, kAny, 1, kAny, kAny};
}

// A condition with every range open but the ones set: is(&sync_condition::tick, 2, 2)...
struct condition_with {
    sync_condition cond = any_condition();
    condition_with &is(value_range sync_condition::*range, int32_t lo, int32_t hi) {
        cond.*range = {lo, hi};
        return *this;
    }
    condition_with &row(uint32_t modulus, int32_t lo, int32_t hi) {
        cond.row_modulus = modulus;
        return is(&sync_condition::row_remainder, lo, hi);
    }
};

// Song position 3, row 20, tick 2; four channels, channel 2 playing sample 7 though its cell
// names none.
void set_condition_row() {
    static pt_cell row[4] = {
        {1, 24, 0xC, 0x40}, {2, 84, 0x3, 0x10}, {0, 84, 0x0, 0x00}, {5, 30, 0xE, 0x62}};
    pt_lineptr = row;
    pt_channels = 4;
    pt_cursample[0] = 1;
    pt_cursample[1] = 2;
    pt_cursample[2] = 7;
    pt_cursample[3] = 5;
    pt_songpos = 3;
    pt_rowcount = 20;
    pt_vbcount = 2;
}

TEST_F(Music, ConditionsMatchWhenOneChannelMeetsEveryRange) {
    set_condition_row();
    using C = sync_condition;
    using W = condition_with;
    const condition_case cases[] = {
        {"every range open", any_condition(), 1},
        {"effect 3 on channel 1", W().is(&C::effect, 3, 3).cond, 1},
        {"effect 3 but only channel 0", W().is(&C::effect, 3, 3).is(&C::channel, 0, 0).cond, 0},
        {"sample 7 is what channel 2 plays, though its cell names none",
         W().is(&C::sample, 7, 7).cond, 1},
        {"parameter 0x62 with effect 14", W().is(&C::param, 0x62, 0x62).is(&C::effect, 14, 14).cond,
         1},
        {"lo above a non-negative hi matches nothing", W().is(&C::param, 5, 4).cond, 0},
        {"the extra range is not consulted", W().is(&C::extra, 5, 4).cond, 1},
        {"songpos 3", W().is(&C::songpos, 3, 3).cond, 1},
        {"songpos 4", W().is(&C::songpos, 4, 9).cond, 0},
        {"tick 2", W().is(&C::tick, 2, 2).cond, 1},
        {"tick 0", W().is(&C::tick, 0, 0).cond, 0},
        {"row 20 modulo 4 is 0", W().row(4, 0, 0).cond, 1},
        {"row 20 modulo 6 is 2, not 0", W().row(6, 0, 0).cond, 0},
        {"modulus 0 compares the row itself", W().row(0, 20, 20).cond, 1},
        {"modulus 0, another row", W().row(0, 0, 0).cond, 0},
    };
    for (const condition_case &c : cases) EXPECT_EQ(ehto_toteutuu(c.cond), c.expected) << c.name;

    pt_channels = 0;
    EXPECT_EQ(ehto_toteutuu(any_condition()), 0);
}

TEST_F(Music, RowModulusMatchesEveryNthRow) {
    set_condition_row();
    // Modulus 4, remainder 0 matches rows 0, 4, ... 60; modulus 1 matches every row.
    sync_condition every4 = any_condition();
    every4.row_modulus = 4;
    every4.row_remainder = {0, 0};
    sync_condition every1 = every4;
    every1.row_modulus = 1;
    std::vector<int> rows4;
    int rows1 = 0;
    for (int r = 0; r < 64; ++r) {
        pt_rowcount = r;
        if (ehto_toteutuu(every4)) rows4.push_back(r);
        rows1 += ehto_toteutuu(every1);
    }
    EXPECT_EQ(rows4.size(), 16u);
    EXPECT_EQ(rows4.front(), 0);
    EXPECT_EQ(rows4.back(), 60);
    EXPECT_EQ(rows1, 64);
}

TEST_F(Music, RangesWithANegativeHiMatchEverything) {
    EXPECT_EQ(inrange(-5, {0, -1}), 1);
    EXPECT_EQ(inrange(1 << 30, {7, -1}), 1);
    EXPECT_EQ(inrange(3, {3, 3}), 1);
    EXPECT_EQ(inrange(2, {3, 9}), 0);
    EXPECT_EQ(inrange(10, {3, 9}), 0);
    EXPECT_EQ(inrange(5, {6, 5}), 0);
}

TEST_F(Music, CellsNamingSamplesAbove31WriteNoCounter) {
    // The loader never produces them; a cell array made by hand can.
    static pt_cell row[2] = {{200, 24, 0, 0}, {32, 24, 0, 0}};
    pt_lineptr = row;
    pt_channels = 2;
    pt_vbcount = 0;
    sample_trig_times_reset();
    update_sample_trig_times();
    for (int s = 0; s < kTrigSamples; ++s)
        EXPECT_EQ(aikaa_siita_kun_viimeksi_tavattu[s], kTrigNever + 1);
}

} // namespace
