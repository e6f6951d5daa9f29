// The two threads of the show against each other: an audio thread renders
// device buffers (stamping the position table) while the main thread reads the
// music position under the audio lock, as the frame loop does. Run plainly they
// check that the reading never goes back and ends where a single-threaded run
// ends; under ThreadSanitizer (preset tsan) they show that every access the two
// threads share is ordered by the lock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"

namespace {

// A module of `positions` plain patterns: a looped note on row 0, nothing that
// moves the song, speed 6 at 125 bpm (a row every 120 ms).
std::vector<uint8_t> plain_module(int positions) {
    mod_desc m;
    m.patterns.resize(1);
    m.patterns[0].set(0, 0, mod_note(24, 1));
    m.order.assign(static_cast<size_t>(positions), 0);
    std::vector<int8_t> d(256);
    for (size_t i = 0; i < d.size(); ++i) d[i] = (i / 8) % 2 ? 60 : -60;
    m.samples.push_back(mod_sample_loop(d, 0, 256));
    return build_mod(m);
}

// The platform of the first test: a clock the audio thread advances and a
// mutex that stands for the device's audio lock.
std::atomic<uint32_t> clock_ms{0};
std::mutex audio_lock;

mzx_platform threaded_platform() {
    mzx_platform p{};
    p.ticks = [](void *) { return clock_ms.load(); };
    p.lock = [](void *) { audio_lock.lock(); };
    p.unlock = [](void *) { audio_lock.unlock(); };
    return p;
}

constexpr int kBuffers = 600; // about 28 s of music
constexpr int kBufferBytes = kMzxBufferFrames * 4;

uint32_t buffer_start_ms(int k) {
    return static_cast<uint32_t>(int64_t{k} * kMzxBufferFrames * 1000 / kMzxRate);
}

// Loads the module as a device would play it: the mixer installed without a
// device, then device mode, so that mix_newhand renders.
void start_device_mode(const std::vector<uint8_t> &image) {
    mzx_reset();
    reset_player_globals();
    ASSERT_EQ(mzx_init_offline(kMzxRate, kMzxBufferFrames), 1);
    laite = kMzxDeviceMode;
    ASSERT_EQ(mzx_get_sized(image.data(), image.size()), 1);
    mzx_start(kMzxScreenRate);
}

TEST(Threads, CallbackStampsWhileTheFrameLoopReadsUnderTheLock) {
    const std::vector<uint8_t> image = plain_module(8);

    // The expected final reading, from one thread.
    const mzx_platform p = threaded_platform();
    mzx_set_platform(&p);
    clock_ms = 0;
    start_device_mode(image);
    std::vector<uint8_t> stream(kBufferBytes);
    for (int k = 0; k < kBuffers; ++k) {
        clock_ms = buffer_start_ms(k);
        mix_newhand(nullptr, stream.data(), kBufferBytes);
    }
    clock_ms = buffer_start_ms(kBuffers);
    const int expected = mzx_update_position();
    ASSERT_GT(expected, 300) << "the music should be well into the song";

    // The same buffers from an audio thread, each under the lock as the device
    // library calls its callback, against readings as fast as they come.
    clock_ms = 0;
    start_device_mode(image);
    std::atomic<bool> done{false};
    std::atomic<int> readings{0};
    std::thread audio([&] {
        std::vector<uint8_t> buffer(kBufferBytes);
        for (int k = 0; k < kBuffers; ++k) {
            // Keeps pace with the reader (a reading at least every other
            // buffer), so that the two really interleave.
            while (readings.load() < k / 2) std::this_thread::yield();
            std::lock_guard<std::mutex> hold(audio_lock);
            std::fill(buffer.begin(), buffer.end(), 0);
            clock_ms = buffer_start_ms(k);
            mix_newhand(nullptr, buffer.data(), kBufferBytes);
        }
        done = true;
    });
    int last = -1;
    bool went_back = false;
    while (!done) {
        const int pos = mzx_update_position();
        went_back |= pos < last;
        last = pos;
        ++readings;
    }
    audio.join();
    clock_ms = buffer_start_ms(kBuffers);
    const int final_pos = mzx_update_position();
    mzx_set_platform(nullptr);

    EXPECT_FALSE(went_back);
    EXPECT_GE(readings.load(), kBuffers / 2 - 1);
    EXPECT_EQ(final_pos, expected);
}

// The real device library: its own audio thread calls mix_newhand (the dummy
// driver paces it in real time), or, with no device, its timer thread drives the
// silent fallback. The frame loop's side reads through the SDL platform.
struct sdl_case {
    const char *driver;
    int init_result; // what mzx_init reports: 1 device opened, 0 silent fallback
};

void PrintTo(const sdl_case &c, std::ostream *os) {
    *os << c.driver;
}

class SdlThreads : public ::testing::TestWithParam<sdl_case> {};

TEST_P(SdlThreads, MusicAdvancesAndTheReadingNeverGoesBack) {
    const sdl_case c = GetParam();
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0)
        << SDL_GetError();
    mzx_set_platform(nullptr);
    mzx_reset();
    reset_player_globals();
    const std::vector<uint8_t> image = plain_module(8);
    ASSERT_EQ(mzx_init(kMzxRate, kMzxBufferFrames), c.init_result);
    ASSERT_EQ(mzx_get_sized(image.data(), image.size()), 1);
    const uint32_t started = SDL_GetTicks();
    mzx_start(kMzxScreenRate);

    // Readings until the music has passed row 5 (about 0.7 s at a row every 120 ms, plus the
    // device's latency); a busy machine may take longer, so the deadline is generous. No
    // reading may run ahead of the clock: row r is not heard before 120 ms x r.
    const uint32_t deadline = started + 30000;
    int last = -1;
    bool went_back = false, ahead = false;
    while (last < 5 && SDL_GetTicks() < deadline) {
        const int pos = mzx_update_position();
        went_back |= pos < last;
        const int rows = pos / 100 * 64 + pos % 100; // rows heard since the start
        ahead |= rows > static_cast<int>((SDL_GetTicks() - started) / 120) + 1;
        last = pos;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    mzx_close();
    SDL_Quit();

    EXPECT_FALSE(went_back);
    EXPECT_FALSE(ahead) << "a reading ran ahead of the clock";
    EXPECT_GE(last, 5);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SdlThreads,
                         ::testing::Values(sdl_case{"dummy", 1}, sdl_case{"nonexistent", 0}),
                         [](const testing::TestParamInfo<sdl_case> &i) {
                             return std::string(i.param.driver);
                         });

} // namespace
