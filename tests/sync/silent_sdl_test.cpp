// The silent fallback on SDL's own clock and timer thread, as the show runs it
// when no audio device opens. Real time passes here (about one second on an idle
// machine); the checks wait for what must happen rather than for a fixed time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <SDL.h>

#include "sound/driver.h"
#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"

namespace {

int player_position() {
    mzx_platform_lock();
    const int p = mzx_internal_position();
    mzx_platform_unlock();
    return p;
}

// Rows played since the start for a position songpos x 100 + row of 64-row patterns.
int rows_of(int position) {
    return position / 100 * 64 + position % 100;
}

TEST(SilentFallbackOnSdl, TheTimerThreadPlaysTheMusicWithoutADevice) {
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO); // the audio part fails; the show goes on regardless
    mzx_set_platform(nullptr);                 // SDL's clock, lock and timer
    mzx_reset();
    reset_player_globals();
    mod_desc m;
    m.order = {0, 0};
    m.patterns.resize(1);
    m.patterns[0].set(0, 0, mod_note(24, 1));
    m.samples.push_back(mod_sample_data(std::vector<int8_t>(256, 40)));
    std::vector<uint8_t> image = build_mod(m);

    EXPECT_EQ(mzx_init(kMzxRate, kMzxBufferFrames), 0);
    EXPECT_STREQ(sd_errorstr, "SDL audio error");
    ASSERT_EQ(mzx_get(image.data()), 1);
    // Row r starts 120 ms x r after mzx_start (speed 6 at 125 bpm); the player may be one 46 ms
    // buffer ahead of the clock, and the timer catches up every 10 ms. So a reading never runs
    // ahead of the rows the clock allows, and the timer thread alone, without any reading from
    // the frame loop, brings the player to the rows the clock has reached. A busy machine may
    // run the timer late, never early: wait for the catching up, with a generous deadline.
    const uint32_t before_start = SDL_GetTicks();
    mzx_start(kMzxScreenRate);
    const uint32_t after_start = SDL_GetTicks();
    auto rows_since = [](uint32_t from, uint32_t now) {
        return static_cast<int>((now - from) / 120);
    };
    const uint32_t deadline = SDL_GetTicks() + 30000;
    int by_timer = 0;
    bool caught_up = false;
    while (!caught_up && SDL_GetTicks() < deadline) {
        const uint32_t clock_before = SDL_GetTicks();
        by_timer = player_position();
        const uint32_t clock_after = SDL_GetTicks();
        ASSERT_LE(rows_of(by_timer), rows_since(before_start, clock_after) + 1)
            << "the player ran ahead of the clock";
        caught_up = by_timer >= 3 && rows_of(by_timer) >= rows_since(after_start, clock_before) - 1;
        if (!caught_up) SDL_Delay(5);
    }
    EXPECT_TRUE(caught_up) << "the timer thread left the player at row " << by_timer;
    // The frame loop's readings follow, never going back.
    int last = mzx_update_position();
    EXPECT_GE(last, 0);
    const uint32_t until = SDL_GetTicks() + 400;
    while (SDL_GetTicks() < until) {
        const int p = mzx_update_position();
        ASSERT_GE(p, last);
        last = p;
    }
    EXPECT_GE(last, by_timer);
    mzx_close();
    const int after_close = player_position();
    SDL_Delay(100);
    EXPECT_EQ(player_position(), after_close);
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
