// The engine against stand-ins of the player and the mixer (seam_fakes.cpp):
// how device buffers are cut at tick boundaries, where stamps fall, the modes
// (device, silent fallback, timer) and the small entry points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/replay.h"
#include "sound/driver.h"
#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/sync/seam_fakes.h"

namespace {

// A virtual platform that also records the timer the engine asks for.
struct test_platform {
    uint32_t now = 0;
    uint32_t timer_interval = 0;
    mzx_timer_fn timer_fn = nullptr;
    int timer_calls = 0;
};

test_platform plat;

uint32_t plat_ticks(void *) {
    return plat.now;
}
void plat_set_timer(void *, uint32_t interval, mzx_timer_fn fn) {
    ++plat.timer_calls;
    plat.timer_interval = interval;
    plat.timer_fn = fn;
}

class Seam : public ::testing::Test {
  protected:
    void SetUp() override {
        plat = test_platform();
        const mzx_platform p{plat_ticks, nullptr, nullptr, nullptr, plat_set_timer, nullptr};
        mzx_set_platform(&p);
        mzx_reset();
        seam_fakes_reset();
    }
    void TearDown() override { mzx_set_platform(nullptr); }

    // The show's start-up: device open, module loaded, clock started.
    void start_device(uint32_t at = 0) {
        ASSERT_EQ(mzx_init(kMzxRate, kMzxBufferFrames), 1);
        static unsigned char image[16];
        ASSERT_EQ(mzx_get(image), 1);
        plat.now = at;
        mzx_start(kMzxScreenRate);
        fakes.events.clear();
        fakes.setup_calls.clear();
    }

    // One device callback of `bytes` bytes at clock value `at`.
    void callback(int bytes, uint32_t at) {
        stream.assign(static_cast<size_t>(bytes / 2 + 2), 0);
        fakes.stream_base = stream.data();
        plat.now = at;
        mix_newhand(nullptr, reinterpret_cast<unsigned char *>(stream.data()), bytes);
    }

    std::vector<int16_t> stream;
};

std::string describe(const std::vector<seam_event> &events) {
    std::string text;
    for (const seam_event &e : events)
        text += e.kind == seam_event::tick
                    ? std::string("tick ")
                    : "mix(" + std::to_string(e.offset) + "," + std::to_string(e.frames) + ") ";
    return text;
}

struct segmentation_case {
    const char *name;
    std::vector<int> tempo_script;    // tempo set by tick k
    std::vector<int> callback_bytes;  // length of each callback
    std::vector<seam_event> expected; // ticks and mixed segments, in order
    int left_after;                   // frames of the current tick still to mix at the end
};

TEST_F(Seam, CutsDeviceBuffersAtTickBoundaries) {
    const seam_event T = tick_event();
    const std::vector<segmentation_case> cases = {
        {"882 frames per tick: 882, 882, 284, then 598 at the next callback",
         {},
         {8192, 8192},
         {T, mix_event(0, 882), T, mix_event(882, 882), T, mix_event(1764, 284), mix_event(0, 598),
          T, mix_event(598, 882), T, mix_event(1480, 568)},
         314},
        {"a length not divisible by 4 drops the remainder",
         {},
         {8195, 1003, 1003, 1003, 3},
         {T, mix_event(0, 882), T, mix_event(882, 882), T, mix_event(1764, 284), mix_event(0, 250),
          mix_event(0, 250), mix_event(0, 98), T, mix_event(98, 152)},
         730},
        {"a tempo set by a tick already sizes that tick (32 bpm: 3445 frames)",
         {32},
         {8192, 8192},
         {T, mix_event(0, 2048), mix_event(0, 1397), T, mix_event(1397, 651)},
         2794},
        {"a tempo of 255 gives 432-frame ticks",
         {255},
         {4000},
         {T, mix_event(0, 432), T, mix_event(432, 432), T, mix_event(864, 136)},
         296},
    };
    for (const segmentation_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start_device();
        fakes.tempo_script = c.tempo_script;
        for (int bytes : c.callback_bytes) callback(bytes, 1000);
        EXPECT_EQ(describe(fakes.events), describe(c.expected));
        EXPECT_EQ(mzx_samples_left_before_tick(), c.left_after);
    }
}

TEST_F(Seam, StampsEachSegmentTopWithTheCallbackTimeLessTheAllowance) {
    start_device(990);
    callback(8192, 1000); // ticks enter rows 0, 1, 2 at frames 0, 882, 1764
    callback(8192, 1046); // row 2 finishes, row 3 enters at frame 598
    // (songpos -1, row 63) at frame 0 is refused; row r is stamped at the top
    // of the segment after the tick that entered it:
    //   row 0: 1000 + (2930000 - 4096000) / 44100 = 1000 - 26
    //   row 1: 1000 + (3812000 - 4096000) / 44100 = 1000 - 6
    //   row 2: 1046 + (2048000 - 4096000) / 44100 = 1046 - 46 (second callback, frame 0)
    //   row 3: 1046 + (3528000 - 4096000) / 44100 = 1046 - 12
    const int32_t expected[] = {974, 994, 1000, 1034, kNotStamped};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(position_times[i], expected[i]) << "entry " << i;
    EXPECT_EQ(positions_write_pos, 4);
}

TEST_F(Seam, OnlyDeviceModeRendersFromTheDeviceCallback) {
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    callback(8192, 0);
    EXPECT_TRUE(fakes.events.empty());
    fakes.dsp16_succeeds = false;
    mzx_init(kMzxRate, kMzxBufferFrames);
    EXPECT_EQ(laite, kMzxSilentMode);
    callback(8192, 0);
    EXPECT_TRUE(fakes.events.empty());
}

TEST_F(Seam, InitOpensTheDeviceThenSizesTheMixerByTheGrantedBuffer) {
    fakes.dsp16_granted_frames = 1024;
    position_times[0] = 0;
    EXPECT_EQ(mzx_init(kMzxRate, kMzxBufferFrames), 1);
    EXPECT_EQ(laite, kMzxDeviceMode);
    const std::vector<std::string> calls(fakes.setup_calls.begin(), fakes.setup_calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"sd_dsp16_init", "sd_init", "sd_setmainvolume",
                                               "sd_start"}));
    EXPECT_EQ(fakes.init_frames, 1024);
    EXPECT_EQ(fakes.mainvolumes, std::vector<int>{64});
    EXPECT_EQ(position_times[0], kNotStamped);
    EXPECT_EQ(positions_write_pos, 0);
}

TEST_F(Seam, FailedOpenFallsBackToTheMixerWithoutADevice) {
    fakes.dsp16_succeeds = false;
    EXPECT_EQ(mzx_init(kMzxRate, kMzxBufferFrames), 0);
    EXPECT_STREQ(sd_errorstr, "SDL audio error");
    EXPECT_EQ(laite, kMzxSilentMode);
    const std::vector<std::string> calls(fakes.setup_calls.begin(), fakes.setup_calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"sd_dsp16_init", "sd_mix_init",
                                               "sd_mix_setfunctions", "sd_setmainvolume"}));
    EXPECT_EQ(fakes.mainvolumes, std::vector<int>{64});
    EXPECT_EQ(position_times[kPositionStamps - 1], kNotStamped);
    // mzx_close has no device to stop: only the silent timer goes.
    plat.now = 0;
    mzx_start(kMzxScreenRate);
    mzx_close();
    EXPECT_EQ(plat.timer_interval, 0u);
    EXPECT_EQ(plat.timer_fn, nullptr);
}

TEST_F(Seam, GetInstallsTheMixerOnlyWhenTheDriverTableIsEmpty) {
    static unsigned char image[16];
    struct get_case {
        const char *name;
        bool init_first;
        bool loads;
        std::vector<std::string> calls;
        int result;
    };
    const std::vector<get_case> cases = {
        {"after a successful init", true, true, {"pt_takemod", "pt_init"}, 1},
        {"never initialised (timer mode)",
         false,
         true,
         {"sd_mix_setfunctions", "pt_takemod", "pt_init"},
         1},
        {"a module that does not load", true, false, {"pt_takemod"}, 0},
    };
    for (const get_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.init_first) mzx_init(kMzxRate, kMzxBufferFrames);
        fakes.setup_calls.clear();
        fakes.takemod_succeeds = c.loads;
        EXPECT_EQ(mzx_get(image), c.result);
        EXPECT_EQ(std::vector<std::string>(fakes.setup_calls.begin(), fakes.setup_calls.end()),
                  c.calls);
        EXPECT_NE(sd_getsample, nullptr);
    }
}

TEST_F(Seam, WithoutAModuleTheCallbackMixesButNeverTicks) {
    mzx_init(kMzxRate, kMzxBufferFrames);
    fakes.takemod_succeeds = false;
    static unsigned char image[16];
    ASSERT_EQ(mzx_get(image), 0);
    mzx_start(kMzxScreenRate);
    callback(8192, 100);
    EXPECT_EQ(describe(fakes.events),
              describe({mix_event(0, 882), mix_event(882, 882), mix_event(1764, 284)}));
    EXPECT_EQ(fakes.ticks, 0);
}

// Frames mixed with a null stream, and whether any segment had a stream.
int null_stream_frames(bool *any_stream) {
    int frames = 0;
    *any_stream = false;
    for (const seam_event &e : fakes.events) {
        if (e.kind != seam_event::mix) continue;
        if (e.offset >= 0) *any_stream = true;
        frames += e.frames;
    }
    return frames;
}

TEST_F(Seam, SilentModeRendersAtTheMusicsPaceFromTheClock) {
    fakes.dsp16_succeeds = false;
    mzx_init(kMzxRate, kMzxBufferFrames);
    static unsigned char image[16];
    ASSERT_EQ(mzx_get(image), 1);
    plat.now = 5000;
    mzx_start(kMzxScreenRate);
    ASSERT_NE(plat.timer_fn, nullptr);
    EXPECT_GT(plat.timer_interval, 0u);
    bool any_stream = false;
    // Buffer k is due at 5000 + k x 2048000 / 44100 ms (truncated): 5000, 5046, 5092, ...
    struct pace {
        uint32_t now;
        int buffers;
    };
    for (const pace p : {pace{5000, 1}, pace{5045, 1}, pace{5046, 2}, pace{6000, 22},
                         pace{6000, 22}, pace{15000, 216}}) {
        plat.now = p.now;
        EXPECT_EQ(plat.timer_fn(plat.timer_interval), plat.timer_interval);
        EXPECT_EQ(null_stream_frames(&any_stream), p.buffers * kMzxBufferFrames) << p.now;
        EXPECT_FALSE(any_stream);
    }
    // The reader catches up by itself too: no timer needed between readings.
    plat.now = 16000;
    mzx_update_position();
    EXPECT_EQ(null_stream_frames(&any_stream), 237 * kMzxBufferFrames);
    mzx_close();
    plat.now = 20000;
    mzx_update_position();
    EXPECT_EQ(null_stream_frames(&any_stream), 237 * kMzxBufferFrames);
}

TEST_F(Seam, SilentModeStampsExactlyAsADeviceCallingOnTime) {
    // Silent run: read at 20 ms steps for three seconds.
    fakes.dsp16_succeeds = false;
    mzx_init(kMzxRate, kMzxBufferFrames);
    static unsigned char image[16];
    mzx_get(image);
    plat.now = 7000;
    mzx_start(kMzxScreenRate);
    std::vector<int> silent_readings;
    for (uint32_t t = 7000; t <= 10000; t += 20) {
        plat.now = t;
        silent_readings.push_back(mzx_update_position());
    }
    const std::vector<int32_t> silent_table(position_times, position_times + 200);

    // Device run: the device calls for buffer k at 7000 + k x 2048000 / 44100.
    SetUp();
    mzx_init(kMzxRate, kMzxBufferFrames);
    mzx_get(image);
    plat.now = 7000;
    mzx_start(kMzxScreenRate);
    std::vector<int> device_readings;
    int64_t k = 0;
    for (uint32_t t = 7000; t <= 10000; t += 20) {
        while (7000 + k * 2048000 / 44100 <= t) {
            callback(8192, static_cast<uint32_t>(7000 + k * 2048000 / 44100));
            ++k;
        }
        plat.now = t;
        device_readings.push_back(mzx_update_position());
    }
    EXPECT_EQ(silent_readings, device_readings);
    EXPECT_EQ(silent_table, std::vector<int32_t>(position_times, position_times + 200));
    EXPECT_GT(device_readings.back(), 100); // the fake plays a row per tick: far along by now
}

TEST_F(Seam, TimerModeTicksOncePerScreenPeriodAndNeverStamps) {
    static unsigned char image[16];
    ASSERT_EQ(mzx_get(image), 1); // no mzx_init: timer mode
    plat.now = 500;
    mzx_start(kMzxScreenRate);
    EXPECT_EQ(plat.timer_interval, 24u);
    ASSERT_EQ(plat.timer_fn, &timeri);
    EXPECT_EQ(timeri(24), 24u);
    EXPECT_EQ(timeri(24), 24u);
    EXPECT_EQ(fakes.ticks, 2);
    callback(8192, 600);
    EXPECT_EQ(fakes.ticks, 2);
    // The table was never filled: every entry 0, write index 0. Reads 0, never
    // anything beyond the table.
    plat.now = 100000000;
    EXPECT_EQ(mzx_update_position(), 0);
    EXPECT_EQ(positions_read_pos, -1);
}

TEST_F(Seam, TimeCountsWholeScreenFramesSinceStart) {
    EXPECT_EQ(mzx_time(), 0u); // before mzx_start
    plat.now = 1000;
    mzx_start(kMzxScreenRate);
    EXPECT_EQ(jacaja, 24);
    const std::pair<uint32_t, uint32_t> cases[] = {{1000, 0}, {1023, 0}, {1024, 1}, {2000, 41}};
    for (const auto &c : cases) {
        plat.now = c.first;
        EXPECT_EQ(mzx_time(), c.second) << c.first;
    }
}

TEST_F(Seam, CallbackTableHoldsTenTwentyFourRegistrations) {
    auto cb = [] {};
    EXPECT_EQ(mzx_set_callback(cb), 1);
    for (int i = 2; i <= kMzxCallbacks; ++i) ASSERT_EQ(mzx_set_callback(cb), i);
    EXPECT_EQ(mzx_set_callback(cb), 0);
    EXPECT_EQ(mzx_set_callback(cb), 0);
    // mzx_init empties the table but handles keep counting.
    mzx_init(kMzxRate, kMzxBufferFrames);
    EXPECT_EQ(mzx_set_callback(cb), kMzxCallbacks + 1);
}

TEST_F(Seam, MasterVolumeIsSixtyThreeTimesTheFactorTruncated) {
    mzx_set_mastervolume(1.0); // no driver yet: nothing to call, nothing breaks
    mzx_init(kMzxRate, kMzxBufferFrames);
    fakes.mainvolumes.clear();
    for (double v : {0.5, 1.0, 4.0, 5.0, 0.0, 0.999, -1.0, 1e300}) mzx_set_mastervolume(v);
    EXPECT_EQ(fakes.mainvolumes, (std::vector<int>{31, 63, 252, 315, 0, 62, -63, 2147483647}));
}

TEST_F(Seam, TickLengthFollowsTheTempo) {
    const std::pair<int, int> cases[] = {{125, 882}, {32, 3445}, {255, 432}, {150, 735}, {0, 882}};
    for (const auto &c : cases) {
        pt_bpmtempo = c.first;
        update_samples_per_tick();
        EXPECT_EQ(samples_per_tick, c.second) << "tempo " << c.first;
    }
}

} // namespace
