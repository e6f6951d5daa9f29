// The music as the show plays it: the committed module through the show's
// loader, replay engine and mixer at the start-up main volume (64) and the
// default pans (64, 192, 80, 176).
//
// The mixer adds each channel into the 16-bit device buffer and lets the sums
// wrap. To see whether the song ever wraps, every tick's segment is mixed
// twice from the same state: once by the mixer itself, and once channel by
// channel into separate buffers that are summed in 32 bits. The two must agree
// modulo 2^16 (so the instrumented pass is the mixer's), and the 32-bit sums
// must all fit in 16 bits.
#include "module_file.h"

#include "player/replay.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sync/engine.h"
#include "tools/nitrate-mod/modrender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace music_test;

namespace {

constexpr int kPositions = 19;
constexpr int kStartMainVolume = 64;

struct Render {
    std::vector<int32_t> sum;   // interleaved left, right: 32-bit sums of the channels
    std::vector<int16_t> mixed; // what the mixer wrote
    long mismatches = 0;        // frames where the mixer differs from the sum modulo 2^16
    long channel_state_mismatches = 0;
};

// One segment, channel by channel, from the mixing records as they are now.
void mix_into_sum(int frames, int32_t *sum) {
    static std::vector<int16_t> one;
    const int n = mix_activechannels;
    for (int c = 0; c < n; ++c) mix_copychannel(&mix_realchannels[c], &mix_channels[c]);
    const uint32_t m = (uint32_t)mix_mainvolume;
    for (int c = 0; c < n; ++c) {
        mix_channel &ch = mix_realchannels[c];
        const uint32_t v = (uint32_t)ch.volume, p = (uint32_t)ch.panning;
        if (ch.length == 0 || v == 0) continue;
        one.assign(2 * frames, 0);
        sd_c_imixstereo_tos16i(&ch, one.data(), frames, (255 - p) * m * v / 8064, p * v * m / 8064);
        for (int i = 0; i < 2 * frames; ++i) sum[i] += one[i];
    }
}

const Render &render() {
    static Render r;
    if (!r.sum.empty()) return r;
    static ModuleFile m = read_module(NITRATE_MUSIC_MODULE);
    if (m.bytes.empty() || !modrender_load(m.bytes.data(), m.bytes.size())) return r;
    sd_setmainvolume(kStartMainVolume);
    const long ticks = (long)kPositions * kRows * 6;
    for (long t = 0; t < ticks; ++t) {
        pt_play();
        update_samples_per_tick();
        const int frames = samples_per_tick;
        const size_t at = r.sum.size();
        r.sum.resize(at + 2 * frames, 0);
        r.mixed.resize(at + 2 * frames, 0);

        mix_channel player[kMixChannels], mixing[kMixChannels];
        std::memcpy(player, mix_channels, sizeof player);
        std::memcpy(mixing, mix_realchannels, sizeof mixing);
        mix_into_sum(frames, &r.sum[at]);
        mix_channel after[kMixChannels];
        std::memcpy(after, mix_realchannels, sizeof after);

        std::memcpy(mix_channels, player, sizeof player);
        std::memcpy(mix_realchannels, mixing, sizeof mixing);
        sd_mix_stereo(&r.mixed[at], frames);
        if (std::memcmp(after, mix_realchannels, sizeof after) != 0) ++r.channel_state_mismatches;
        for (int i = 0; i < 2 * frames; ++i)
            if ((int16_t)(uint16_t)(uint32_t)r.sum[at + i] != r.mixed[at + i]) ++r.mismatches;
    }
    return r;
}

double dbfs(double rms) {
    return 20 * std::log10(rms / 32768.0 + 1e-12);
}

// RMS over rows [from, to) counted from the song start, both sides.
double rms_rows(const Render &r, long from, long to) {
    double acc = 0;
    const size_t a = 2 * from * kRowFrames, b = 2 * to * kRowFrames;
    for (size_t i = a; i < b; ++i) acc += (double)r.sum[i] * r.sum[i];
    return std::sqrt(acc / (b - a));
}

} // namespace

TEST(MusicRender, InstrumentedPassIsTheMixers) {
    const Render &r = render();
    ASSERT_EQ(r.sum.size(), 2u * kPositions * kRows * kRowFrames);
    EXPECT_EQ(r.mismatches, 0);
    EXPECT_EQ(r.channel_state_mismatches, 0);
}

// The render above, cut into ticks, is what the show's callback path
// (2048-frame device buffers) hands the sound card.
TEST(MusicRender, MatchesTheShowsCallbackPath) {
    const Render &r = render();
    ASSERT_FALSE(r.mixed.empty());
    static ModuleFile m = read_module(NITRATE_MUSIC_MODULE);
    ASSERT_TRUE(modrender_load(m.bytes.data(), m.bytes.size()));
    struct Sink {
        const std::vector<int16_t> *expected;
        size_t at = 0;
        long differ = 0;
    } sink{&r.mixed};
    auto take = [](void *ctx, const int16_t *frames, int count) {
        Sink *s = static_cast<Sink *>(ctx);
        for (int i = 0; i < 2 * count; ++i, ++s->at)
            s->differ += frames[i] != (*s->expected)[s->at];
        return 1;
    };
    ASSERT_TRUE(
        modrender_render((int64_t)r.mixed.size() / 2, kStartMainVolume, take, &sink, nullptr));
    EXPECT_EQ(sink.at, r.mixed.size());
    EXPECT_EQ(sink.differ, 0);
}

TEST(MusicRender, NoSumWrapsAround) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    long wraps = 0;
    int32_t peak = 0;
    for (int32_t v : r.sum) {
        wraps += v > 32767 || v < -32768;
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_EQ(wraps, 0) << "peak " << peak;
    RecordProperty("peak", peak);
}

TEST(MusicRender, LevelIsModerateAndCentred) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    double acc = 0, mean[2] = {0, 0};
    for (size_t i = 0; i < r.sum.size(); ++i) {
        acc += (double)r.sum[i] * r.sum[i];
        mean[i & 1] += r.sum[i];
    }
    const double level = dbfs(std::sqrt(acc / r.sum.size()));
    EXPECT_GE(level, -20.0);
    EXPECT_LE(level, -12.0);
    for (double &side : mean) {
        side /= r.sum.size() / 2 * 32768.0;
        EXPECT_LT(std::fabs(side), 0.001) << "DC offset (fraction of full scale)";
    }
    RecordProperty("rms_dbfs", std::to_string(level));
}

// The show ends at position 18, row 41: the last chord rings out and has died
// away to near silence by then.
TEST(MusicRender, EndingDiesAwayByRow41) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    const long start = 18L * kRows;
    EXPECT_GT(dbfs(rms_rows(r, start, start + 4)), -24.0);
    EXPECT_LT(dbfs(rms_rows(r, start + 36, start + 42)), -50.0);
}
