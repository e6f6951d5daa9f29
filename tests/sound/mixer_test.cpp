// The mixer's setters, pitch and offset rules, the copy rule and the mixing
// pass, checked on small hand-made channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sound/driver.h"
#include "sound/mixer.h"

namespace {

constexpr int kRate = kMixDefaultRate;

class Mixer : public ::testing::Test {
  protected:
    void SetUp() override {
        sd_mix_init(kRate, 256);
        mix_activechannels = 1;
        mix_mainvolume = 63;
        mix_selectchannel(0);
    }
    // Register `bytes` but its last byte (the readable byte after a sample)
    // as sample `number` and give it to channel `channel`.
    void give_sample(int channel, int number, std::vector<int8_t> &bytes, int loop_start = 0,
                     int loop_end = 0, int loop_on = 0) {
        mix_getsample(number, bytes.data(), static_cast<int>(bytes.size()) - 1, loop_start,
                      loop_end, loop_on);
        mix_selectchannel(channel);
        mix_setsample(number);
    }
    // A step of exactly `step` bytes per frame (no Amiga period gives a whole step).
    static void set_step(int channel, uint32_t step_int, uint32_t step_frac = 0) {
        mix_channels[channel].step_int = step_int;
        mix_channels[channel].step_frac = step_frac;
        mix_channels[channel].period_changed = 1;
    }
    // Right gain exactly 1 and left gain 0: pan 255, volume 1, main volume 32
    // (255 x 1 x 32 / 8064 = 1.01), so a right output sample is the byte read.
    static void unit_gain_right(int channel) {
        mix_selectchannel(channel);
        mix_setpanning(255);
        mix_setvolume(1);
        mix_mainvolume = 32;
    }
    static std::vector<int> right_samples(const std::vector<int16_t> &out) {
        std::vector<int> r;
        for (size_t i = 1; i < out.size(); i += 2) r.push_back(out[i]);
        return r;
    }
};

std::vector<int8_t> ramp_bytes(int n, int first) {
    std::vector<int8_t> b(static_cast<size_t>(n) + 1, 0); // + the readable byte after the end
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<int8_t>(first + i);
    return b;
}

// ---------------------------------------------------------------- pitch rule

TEST_F(Mixer, PitchRuleUsesTheFixedClockAndKeeps24FractionBits) {
    // Expected values computed independently: step_int = (3546836 / p) / rate,
    // step_frac = trunc(frac(3546836 / (p x rate)) x 2^24) << 8.
    struct Case {
        int period;
        int rate;
        uint32_t step_int;
        uint32_t step_frac;
    };
    const Case cases[] = {
        {428, 44100, 0, 807083520u}, {856, 44100, 0, 403541760u},  {113, 44100, 0, 3056918784u},
        {27, 44100, 2, 4203837440u}, {80, 44100, 1, 22930688u},    {1, 44100, 80, 1834467072u},
        {3628, 44100, 0, 95212544u}, {428, 22050, 0, 1614167296u},
    };
    for (const Case &c : cases) {
        sd_mix_rate = c.rate;
        mix_channels[0].period_changed = 0;
        mix_setamigaperiod(c.period);
        EXPECT_EQ(mix_channels[0].step_int, c.step_int) << "period " << c.period;
        EXPECT_EQ(mix_channels[0].step_frac, c.step_frac) << "period " << c.period;
        EXPECT_EQ(mix_channels[0].step_frac & 0xFFu, 0u);
        EXPECT_EQ(mix_channels[0].period_changed, 1);
    }
}

TEST_F(Mixer, PeriodZeroStopsTheAdvanceButRaisesTheFlag) {
    mix_setamigaperiod(428);
    mix_channels[0].period_changed = 0;
    mix_setamigaperiod(0);
    EXPECT_EQ(mix_channels[0].step_int, 0u);
    EXPECT_EQ(mix_channels[0].step_frac, 0u);
    EXPECT_EQ(mix_channels[0].period_changed, 1);
}

// --------------------------------------------------------------- offset rule

TEST_F(Mixer, OffsetRule) {
    struct Case {
        const char *what;
        uint32_t length, loop_end;
        int loop_on;
        uint32_t offset;
        uint32_t pos_int;   // expected
        int offset_changed; // expected
        int loop_after;     // expected loop_on
    };
    const Case cases[] = {
        {"inside the loop", 100, 80, 1, 40, 40, 1, 1},
        {"at the loop end keeps the loop", 100, 80, 1, 80, 80, 1, 1},
        {"past the loop end, below the length", 100, 80, 1, 90, 90, 1, 0},
        {"at the length: position kept, loop off", 100, 80, 1, 100, 7, 0, 0},
        {"beyond the length", 100, 100, 1, 5000, 7, 0, 0},
        {"at the length with loop end = length", 100, 100, 1, 100, 7, 0, 1},
        {"zero on a one-shot", 100, 0, 0, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        mix_channel &ch = mix_channels[0];
        ch.length = c.length;
        ch.loop_end = c.loop_end;
        ch.loop_on = c.loop_on;
        ch.pos_int = 7;
        ch.pos_frac = 0x12345600;
        ch.offset_changed = 0;
        mix_setoffset(c.offset);
        EXPECT_EQ(ch.pos_int, c.pos_int) << c.what;
        EXPECT_EQ(ch.pos_frac, c.offset_changed ? 0u : 0x12345600u) << c.what;
        EXPECT_EQ(ch.offset_changed, c.offset_changed) << c.what;
        EXPECT_EQ(ch.loop_on, c.loop_after) << c.what;
    }
}

// ------------------------------------------------------------ other setters

TEST_F(Mixer, MainVolumeIsLimitedTo252WithASignedComparison) {
    const int cases[][2] = {{300, 252}, {253, 252}, {252, 252}, {64, 64}, {0, 0}, {-5, -5}};
    for (const auto &c : cases) {
        mix_setmainvolume(c[0]);
        EXPECT_EQ(mix_mainvolume, c[1]) << c[0];
    }
}

TEST_F(Mixer, SetSampleSwitchesDataUnderTheRunningPosition) {
    std::vector<int8_t> a = ramp_bytes(64, 0), b = ramp_bytes(32, 100);
    mix_getsample(2, b.data(), 32, 4, 20, 1);
    give_sample(0, 1, a);
    mix_setvolume(40);
    mix_setpanning(10);
    set_step(0, 1);
    mix_setoffset(10);
    sd_mix_stereo(nullptr, 5); // mixing set at 15
    ASSERT_EQ(mix_realchannels[0].pos_int, 15u);

    mix_setsample(2);
    const mix_channel &p = mix_channels[0];
    EXPECT_EQ(p.sample, 2);
    EXPECT_EQ(p.data, b.data());
    EXPECT_EQ(p.length, 32u);
    EXPECT_EQ(p.loop_start, 4u);
    EXPECT_EQ(p.loop_end, 20u);
    EXPECT_EQ(p.loop_on, 1);
    EXPECT_EQ(p.volume, 40);
    EXPECT_EQ(p.panning, 10);
    EXPECT_EQ(p.offset_changed, 0);
    EXPECT_EQ(p.period_changed, 0);

    // The next pass takes the new data and loop, and runs on from 15.
    mix_mainvolume = 32;
    mix_setpanning(255);
    mix_setvolume(1);
    std::vector<int16_t> out(2 * 3, 0);
    sd_mix_stereo(out.data(), 3);
    EXPECT_EQ(right_samples(out), (std::vector<int>{116, 117, 118}));
}

TEST(MixerArithmetic, LongAdditionCarriesTheFraction) {
    struct Case {
        uint32_t pos_int, pos_frac, step_int, step_frac, want_int, want_frac;
    };
    const Case cases[] = {
        {5, 0xFFFFFF00u, 2, 0x100u, 8, 0},                // wraps exactly: one extra byte
        {5, 0x80000000u, 0, 0x7FFFFF00u, 5, 0xFFFFFF00u}, // just below the wrap
        {5, 0x80000000u, 1, 0x80000000u, 7, 0},
        {0xFFFFFFFFu, 0, 1, 0, 0, 0}, // integer part wraps too
    };
    for (const Case &c : cases) {
        uint32_t i = c.pos_int, f = c.pos_frac;
        long_addition(&i, &f, &c.step_int, &c.step_frac);
        EXPECT_EQ(i, c.want_int);
        EXPECT_EQ(f, c.want_frac);
    }
}

TEST_F(Mixer, InitResetsRecordsAndWiresTheBuses) {
    std::vector<int8_t> a = ramp_bytes(16, 0);
    give_sample(3, 1, a);
    mix_setvolume(64);
    mix_setamigaperiod(428);
    sd_mix_stereo(nullptr, 4);
    sd_mix_init(kRate, 512);
    for (int c = 0; c < kMixChannels; ++c) {
        for (const mix_channel *ch : {&mix_channels[c], &mix_realchannels[c]}) {
            EXPECT_EQ(ch->data, nullptr);
            EXPECT_EQ(ch->volume, 0);
            EXPECT_EQ(ch->pos_int, 0u);
            EXPECT_EQ(ch->step_frac, 0u);
            EXPECT_EQ(ch->panning, 127);
            EXPECT_EQ(ch->period_changed, 1);
            EXPECT_EQ(ch->offset_changed, 1);
            EXPECT_EQ(ch->length, 0u); // never a length beside a null data pointer
        }
    }
    for (const mix_sample &s : mix_samples) {
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.bus, &mix_buses[0]);
    }
    for (const mix_bus &b : mix_buses) {
        EXPECT_NE(b.buffer, nullptr);
        EXPECT_EQ(b.frames, 512);
        EXPECT_EQ(b.channels, 2);
    }
    EXPECT_EQ(mix_buses[kMixBuses - 1].inputs[0].bus, &mix_buses[0]);
    EXPECT_EQ(mix_buses[kMixBuses - 1].inputs[0].level, 128);
    EXPECT_EQ(mix_buses[kMixBuses - 1].inputs[1].bus, nullptr);
    EXPECT_EQ(mix_buses[0].inputs[0].bus, nullptr);
}

TEST_F(Mixer, BusSlotsFillInOrderAndIgnoreAThird) {
    mix_bus &b = mix_buses[1];
    int e1, e2, e3;
    mix_bus_add_input(&b, &mix_buses[2], 10);
    mix_bus_add_input(&b, &mix_buses[3], 20);
    mix_bus_add_input(&b, &mix_buses[4], 30);
    mix_bus_add_effect(&b, &e1);
    mix_bus_add_effect(&b, &e2);
    mix_bus_add_effect(&b, &e3);
    EXPECT_EQ(b.inputs[0].bus, &mix_buses[2]);
    EXPECT_EQ(b.inputs[1].bus, &mix_buses[3]);
    EXPECT_EQ(b.inputs[1].level, 20);
    EXPECT_EQ(b.effects[0], &e1);
    EXPECT_EQ(b.effects[1], &e2);
    mix_bus_clear(&b);
    for (int i = 0; i < b.frames * b.channels; ++i) ASSERT_EQ(b.buffer[i], 0);
}

// ---------------------------------------------------------------- copy rule

TEST_F(Mixer, CopyKeepsRunningPositionAndStepUnlessFlagged) {
    mix_channel real{}, player{};
    real.pos_int = 11, real.pos_frac = 12, real.step_int = 13, real.step_frac = 14 << 8;
    player.pos_int = 21, player.pos_frac = 22, player.step_int = 23, player.step_frac = 24 << 8;
    player.volume = 50, player.panning = 99, player.length = 77;

    struct Case {
        int offset_changed, period_changed;
        uint32_t pos_int, step_int;
    };
    const Case cases[] = {{0, 0, 11, 13}, {1, 0, 21, 13}, {0, 1, 11, 23}, {1, 1, 21, 23}};
    for (const Case &c : cases) {
        mix_channel r = real, p = player;
        p.offset_changed = c.offset_changed;
        p.period_changed = c.period_changed;
        mix_copychannel(&r, &p);
        EXPECT_EQ(r.pos_int, c.pos_int);
        EXPECT_EQ(r.pos_frac, c.pos_int == 11 ? 12u : 22u);
        EXPECT_EQ(r.step_int, c.step_int);
        EXPECT_EQ(r.step_frac, c.step_int == 13 ? 14u << 8 : 24u << 8);
        EXPECT_EQ(r.volume, 50);
        EXPECT_EQ(r.panning, 99);
        EXPECT_EQ(r.length, 77u);
        EXPECT_EQ(p.offset_changed, 0);
        EXPECT_EQ(p.period_changed, 0);
    }
}

// -------------------------------------------------------------- mixing pass

TEST_F(Mixer, GainsFromVolumePanningAndMainVolume) {
    // A constant sample byte of 1 makes each output sample the gain itself.
    struct Case {
        int pan, volume, main;
        int lvol, rvol;
    };
    const Case cases[] = {
        {127, 64, 64, 65, 64},  {0, 64, 64, 129, 0},   {255, 64, 64, 0, 129}, {255, 64, 63, 0, 127},
        {255, 64, 252, 0, 510}, {128, 32, 63, 31, 32}, {64, 10, 100, 23, 7},
    };
    std::vector<int8_t> ones(65, 1);
    for (const Case &c : cases) {
        SetUp();
        give_sample(0, 1, ones, 0, 64, 1);
        mix_setvolume(c.volume);
        mix_setpanning(c.pan);
        mix_mainvolume = c.main;
        set_step(0, 1);
        std::vector<int16_t> out(2 * 4, 0);
        sd_mix_stereo(out.data(), 4);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(out[2 * f], c.lvol) << "pan " << c.pan << " vol " << c.volume;
            EXPECT_EQ(out[2 * f + 1], c.rvol) << "pan " << c.pan << " vol " << c.volume;
        }
    }
}

TEST_F(Mixer, PositionAdvancesBeforeTheReadAndLoopsPlayStartPlusOneToEnd) {
    std::vector<int8_t> bytes = ramp_bytes(8, 10); // 10..17, then the byte after the end
    give_sample(0, 1, bytes, 2, 6, 1);
    unit_gain_right(0);
    set_step(0, 1);
    mix_setoffset(0);
    std::vector<int16_t> out(2 * 12, 0);
    sd_mix_stereo(out.data(), 12);
    EXPECT_EQ(right_samples(out),
              (std::vector<int>{11, 12, 13, 14, 15, 16, 13, 14, 15, 16, 13, 14}));
}

TEST_F(Mixer, LoopEndingAtTheSampleEndReadsTheByteAfterIt) {
    std::vector<int8_t> bytes = ramp_bytes(4, 1);
    bytes[4] = 99; // the byte after the sample (the next sample's first byte in an image)
    give_sample(0, 1, bytes, 0, 4, 1);
    unit_gain_right(0);
    set_step(0, 1);
    std::vector<int16_t> out(2 * 6, 0);
    sd_mix_stereo(out.data(), 6);
    EXPECT_EQ(right_samples(out), (std::vector<int>{2, 3, 4, 99, 2, 3}));
}

TEST_F(Mixer, OneShotEndParksTheChannelThenHoldsItsFirstByte) {
    std::vector<int8_t> bytes = ramp_bytes(5, 20); // 20..24
    give_sample(0, 1, bytes);
    unit_gain_right(0);
    set_step(0, 1, 0x100);
    mix_setoffset(0);
    std::vector<int16_t> out(2 * 8, 0);
    sd_mix_stereo(out.data(), 8);
    // Bytes 1..4 (L - 1 frames); the 5th frame ends the sample and nothing follows.
    EXPECT_EQ(right_samples(out), (std::vector<int>{21, 22, 23, 24, 0, 0, 0, 0}));
    const mix_channel &r = mix_realchannels[0];
    EXPECT_EQ(r.pos_int, 0u);
    EXPECT_EQ(r.pos_frac, 5u * 0x100u); // the fraction stays
    EXPECT_EQ(r.step_int, 0u);
    EXPECT_EQ(r.step_frac, 0u);
    EXPECT_EQ(r.volume, 0);
    EXPECT_EQ(mix_channels[0].volume, 1); // the player's set is untouched

    // Next pass: volume back from the player, position and step stay: the
    // first byte is held as a constant.
    std::vector<int16_t> held(2 * 3, 0);
    sd_mix_stereo(held.data(), 3);
    EXPECT_EQ(right_samples(held), (std::vector<int>{20, 20, 20}));

    // A new period alone gives it a step again: it plays once more from its start.
    mix_selectchannel(0);
    set_step(0, 1);
    std::vector<int16_t> again(2 * 5, 0);
    sd_mix_stereo(again.data(), 5);
    EXPECT_EQ(right_samples(again), (std::vector<int>{21, 22, 23, 24, 0}));
}

TEST_F(Mixer, SumsWrapAt16BitsInsteadOfClipping) {
    std::vector<int8_t> high(17, 127);
    mix_activechannels = 3;
    for (int c = 0; c < 3; ++c) {
        give_sample(c, 1, high, 0, 16, 1);
        mix_setvolume(64);
        mix_setpanning(255); // right gain 129 at main volume 64
        set_step(c, 1);
    }
    mix_mainvolume = 64;
    std::vector<int16_t> out = {1000, -1000};
    sd_mix_stereo(out.data(), 1);
    // Left: 1000 + 0. Right: -1000 + 3 x 127 x 129 = 48149, wraps to -17387.
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], -17387);

    // A single channel at the largest gain wraps as well: 127 x 510 = 64770 -> -766.
    SetUp();
    give_sample(0, 1, high, 0, 16, 1);
    mix_setvolume(64);
    mix_setpanning(255);
    mix_mainvolume = 252;
    set_step(0, 1);
    std::vector<int16_t> one = {0, 0};
    sd_mix_stereo(one.data(), 1);
    EXPECT_EQ(one[1], -766);
}

TEST_F(Mixer, SkippedChannelsAndNullOutput) {
    std::vector<int8_t> bytes = ramp_bytes(200, 0);
    mix_activechannels = 3;
    give_sample(0, 1, bytes);
    mix_setvolume(64);
    set_step(0, 2);
    give_sample(1, 1, bytes);
    mix_setvolume(0); // volume 0: skipped, does not advance
    set_step(1, 2);
    mix_selectchannel(2); // no sample: length 0, skipped
    mix_setvolume(64);
    set_step(2, 2);

    sd_mix_stereo(nullptr, 10);
    EXPECT_EQ(mix_realchannels[0].pos_int, 20u); // null output still advances
    EXPECT_EQ(mix_realchannels[1].pos_int, 0u);
    EXPECT_EQ(mix_realchannels[2].pos_int, 0u);

    // Volume back: the channel resumes where it was.
    mix_selectchannel(1);
    mix_setvolume(1);
    mix_setpanning(255);
    mix_mainvolume = 32;
    std::vector<int16_t> out(2 * 2, 0);
    mix_activechannels = 2;
    mix_selectchannel(0);
    mix_setvolume(0);
    sd_mix_stereo(out.data(), 2);
    EXPECT_EQ(right_samples(out), (std::vector<int>{2, 4}));
}

TEST_F(Mixer, NoActiveChannelsLeavesBufferAndFlags) {
    std::vector<int8_t> bytes = ramp_bytes(16, 1);
    give_sample(0, 1, bytes);
    mix_setvolume(64);
    mix_setamigaperiod(428);
    mix_setoffset(0);
    for (int n : {0, -1}) {
        mix_activechannels = n;
        std::vector<int16_t> out(2 * 4, 7);
        sd_mix_stereo(out.data(), 4);
        EXPECT_EQ(out, std::vector<int16_t>(8, 7));
        EXPECT_EQ(mix_channels[0].period_changed, 1);
        EXPECT_EQ(mix_channels[0].offset_changed, 1);
    }
}

// Cutting a stretch into segments must not change the result: the mixing set
// carries position and step from one call to the next.
TEST_F(Mixer, SegmentsJoinSeamlessly) {
    std::vector<int8_t> loop = ramp_bytes(300, -100), shot = ramp_bytes(900, -60);
    auto setup = [&] {
        SetUp();
        mix_activechannels = 2;
        give_sample(0, 1, loop, 40, 250, 1);
        mix_setvolume(50);
        mix_setpanning(30);
        mix_setamigaperiod(214);
        mix_setoffset(0);
        give_sample(1, 2, shot);
        mix_setvolume(64);
        mix_setpanning(200);
        mix_setamigaperiod(113);
        mix_setoffset(0);
    };
    setup();
    std::vector<int16_t> whole(2 * 2000, 0);
    sd_mix_stereo(whole.data(), 2000);
    setup();
    std::vector<int16_t> pieces(2 * 2000, 0);
    int at = 0;
    for (int len : {1, 7, 300, 0, 692, 1000}) {
        sd_mix_stereo(pieces.data() + 2 * at, len);
        at += len;
    }
    ASSERT_EQ(at, 2000);
    EXPECT_EQ(whole, pieces);
}

// The channel loop against a literal, slow rendering of the rules over random
// positions, steps, loops and gains.
TEST_F(Mixer, ChannelLoopMatchesStraightforwardRules) {
    std::mt19937 rng(12345);
    std::vector<int8_t> bytes(2049);
    for (int8_t &b : bytes) b = static_cast<int8_t>(rng());
    for (int trial = 0; trial < 2000; ++trial) {
        mix_channel ch{};
        ch.data = bytes.data();
        // Short samples and loops half of the time, so that boundaries come often.
        ch.length = 1 + rng() % (trial % 2 ? 16 : 2048);
        ch.loop_on = rng() % 2;
        ch.loop_start = rng() % ch.length;
        ch.loop_end = ch.loop_start + rng() % (ch.length - ch.loop_start + 1); // may equal start
        // Mostly inside the sample, sometimes past the loop or the end (a
        // sample switched under the position).
        ch.pos_int = rng() % 8 == 0 ? ch.length + rng() % 40 : rng() % ch.length;
        ch.pos_frac = static_cast<uint32_t>(rng());
        // Steps: still, slow, fast, and backwards (what a period of 0 or below gives).
        const uint32_t step_kinds[] = {0, 0, 1, 2, 3, 0xFFFFFFE6u};
        ch.step_int = step_kinds[rng() % 6];
        ch.step_frac = rng() % 5 == 0 ? 0 : static_cast<uint32_t>(rng()) & 0xFFFFFF00u;
        ch.volume = 64;
        const uint32_t lvol = rng() % 511, rvol = rng() % 511;
        const int frames = static_cast<int>(rng() % 700);
        const bool null_out = rng() % 4 == 0;
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        for (int16_t &v : out) v = static_cast<int16_t>(rng());

        mix_channel ref = ch;
        std::vector<int16_t> want = out;
        for (int i = 0; i < frames; ++i) {
            long_addition(&ref.pos_int, &ref.pos_frac, &ref.step_int, &ref.step_frac);
            if (ref.loop_on) {
                if (ref.pos_int > ref.loop_end) ref.pos_int = ref.loop_start + 1;
            } else if (ref.pos_int >= ref.length) {
                ref.pos_int = ref.step_int = ref.step_frac = 0;
                ref.volume = 0;
                break;
            }
            const int s = ref.data[ref.pos_int];
            if (null_out) continue;
            want[2 * i] = static_cast<int16_t>((want[2 * i] + static_cast<int>(lvol) * s) & 0xFFFF);
            want[2 * i + 1] =
                static_cast<int16_t>((want[2 * i + 1] + static_cast<int>(rvol) * s) & 0xFFFF);
        }
        sd_c_imixstereo_tos16i(&ch, null_out ? nullptr : out.data(), frames, lvol, rvol);
        ASSERT_EQ(out, want) << "trial " << trial;
        ASSERT_EQ(ch.pos_int, ref.pos_int) << "trial " << trial;
        ASSERT_EQ(ch.pos_frac, ref.pos_frac) << "trial " << trial;
        ASSERT_EQ(ch.step_int, ref.step_int) << "trial " << trial;
        ASSERT_EQ(ch.volume, ref.volume) << "trial " << trial;
    }
}

TEST_F(Mixer, SetFunctionsRoutesTheDriverTableToTheMixer) {
    sd_mix_setfunctions();
    std::vector<int8_t> bytes = ramp_bytes(32, 0);
    EXPECT_EQ(sd_getsample(5, bytes.data(), 32, 2, 10, 1), 1);
    sd_setactivechannels(6);
    sd_selectchannel(4);
    sd_setsample(5);
    sd_setvolume(33);
    sd_setpanning(44);
    sd_setamigaperiod(428);
    sd_setoffset(12);
    sd_setmainvolume(400);
    const mix_channel &c = mix_channels[4];
    EXPECT_EQ(mix_activechannels, 6);
    EXPECT_EQ(mix_curchannel, 4);
    EXPECT_EQ(c.data, bytes.data());
    EXPECT_EQ(c.loop_end, 10u);
    EXPECT_EQ(c.volume, 33);
    EXPECT_EQ(c.panning, 44);
    EXPECT_EQ(c.step_frac, 807083520u);
    EXPECT_EQ(c.pos_int, 12u);
    EXPECT_EQ(mix_mainvolume, 252);
}

} // namespace
