// The silent fallback on SDL's own clock and timer thread, as the show runs it
// when no audio device opens. Real time passes here (about one second).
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
    const uint32_t started = SDL_GetTicks();
    mzx_start(41);
    // No reading at all: the timer thread alone moves the player on, a row
    // every 120 ms (the player is at most one 46 ms buffer ahead of the clock,
    // and the timer runs every 10 ms).
    SDL_Delay(600);
    const int by_timer = player_position();
    const int rows = static_cast<int>((SDL_GetTicks() - started) / 120);
    EXPECT_GE(by_timer, 3);
    EXPECT_GE(by_timer, rows - 1);
    EXPECT_LE(by_timer, rows + 1);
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
