// The SDL audio driver: the open's outcome in the driver's names and table.
// SDL_AUDIODRIVER picks a device driver that fails ("nonexistent") or one
// that works without a sound card ("dummy").
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "sound/driver.h"
#include "sound/dsp16.h"
#include "sound/mixer.h"

namespace {

bool start_audio(const char *driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    return SDL_Init(SDL_INIT_AUDIO) == 0;
}

TEST(Dsp16, FailedOpenSetsTheErrorAndFillsNothing) {
    start_audio("nonexistent");
    EXPECT_EQ(sd_dsp16_init(44100, 2048), 0);
    EXPECT_STREQ(sd_errorstr, "SDL audio error");
    EXPECT_STREQ(sd_devicename, "");
    EXPECT_EQ(sd_init, nullptr);
    EXPECT_EQ(sd_setvolume, nullptr);
    EXPECT_EQ(sd_getsample, nullptr);
    EXPECT_EQ(sd_buffer_length, 512);
    SDL_Quit();
}

TEST(Dsp16, SuccessfulOpenFillsTheTableWithTheMixer) {
    ASSERT_TRUE(start_audio("dummy"));
    // 1000 frames asked; SDL's dummy driver grants exactly that, and the
    // driver keeps what was granted in place of its initial 512.
    ASSERT_EQ(sd_dsp16_init(44100, 1000), 1);
    EXPECT_STREQ(sd_errorstr, "");
    EXPECT_STREQ(sd_devicename, "SDL audio");
    EXPECT_EQ(sd_buffer_length, 1000);
    EXPECT_EQ(sd_init, dsp16_init);
    EXPECT_EQ(sd_start, dsp16_start);
    EXPECT_EQ(sd_stop, dsp16_stop);
    EXPECT_EQ(sd_shutdown, dsp16_shutdown);
    EXPECT_EQ(sd_getsample, mix_getsample);
    EXPECT_EQ(sd_selectchannel, mix_selectchannel);
    EXPECT_EQ(sd_setsample, mix_setsample);
    EXPECT_EQ(sd_setamigaperiod, mix_setamigaperiod);
    EXPECT_EQ(sd_setvolume, mix_setvolume);
    EXPECT_EQ(sd_setpanning, mix_setpanning);
    EXPECT_EQ(sd_setoffset, mix_setoffset);
    EXPECT_EQ(sd_setmainvolume, mix_setmainvolume);
    EXPECT_EQ(sd_setactivechannels, mix_setactivechannels);

    // sd_init prepares the mixer for the granted length; start and stop leave
    // the device as SDL left it after the open: paused.
    sd_init(44100, sd_buffer_length);
    EXPECT_EQ(mix_buses[0].frames, sd_buffer_length);
    sd_start();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    sd_stop();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    sd_shutdown();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    SDL_Quit();
}

} // namespace
