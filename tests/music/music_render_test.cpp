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
#include "devtools/music-check/spectrum.h"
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

enum Side { kBoth = -1, kLeft = 0, kRight = 1 };

// RMS over rows [from, to) counted from the song start, of one side or both.
double rms_rows(const Render &r, long from, long to, Side side = kBoth) {
    double acc = 0;
    long count = 0;
    const size_t a = 2 * from * kRowFrames, b = 2 * to * kRowFrames;
    for (size_t i = a; i < b; ++i) {
        if (side != kBoth && (int)(i & 1) != side) continue;
        acc += (double)r.sum[i] * r.sum[i];
        ++count;
    }
    return std::sqrt(acc / count);
}

// Level (dBFS, both sides) of rows [from, to) of one song position.
double position_db(const Render &r, int pos, int from = 0, int to = kRows) {
    return dbfs(rms_rows(r, (long)pos * kRows + from, (long)pos * kRows + to));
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

// The show ends at position 18, row 41: the last chord rings out through row
// 40, the show's last, and has died away to near silence from row 41 on.
TEST(MusicRender, EndingSoundsToRow40AndDiesAwayByRow41) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    EXPECT_GT(position_db(r, 18, 0, 4), -24.0);
    for (int row = 24; row <= 40; ++row) EXPECT_GT(position_db(r, 18, row, row + 1), -48.0) << row;
    EXPECT_LT(position_db(r, 18, 41, kRows), -60.0);
}

// At the default pans each song position weighs the same on both sides: its
// left and right RMS lie within 1 dB of each other.
TEST(MusicRender, EveryPositionIsBalanced) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    for (int pos = 0; pos < kPositions; ++pos) {
        const long a = (long)pos * kRows, b = a + kRows;
        const double left = dbfs(rms_rows(r, a, b, kLeft)), right = dbfs(rms_rows(r, a, b, kRight));
        EXPECT_LE(std::fabs(left - right), 1.0)
            << "position " << pos << ": left " << left << " dB, right " << right << " dB";
    }
}

// The sections stand apart in level: the climax (positions 16 and 17) above
// every position of the body, the breakdowns below what surrounds them, the
// builds rising into what follows.
TEST(MusicRender, SectionsHaveContrast) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    struct Span {
        int pos, from, to;
    };
    struct Step {
        Span louder, quieter;
        double db;
        const char *what;
    };
    std::vector<Step> steps = {
        {{6, 0, 64}, {7, 0, 64}, 2.0, "the main section over its breakdown"},
        {{7, 0, 31}, {7, 31, 48}, 2.0, "the breakdown's half-time bar drops"},
        {{11, 0, 64}, {12, 0, 64}, 3.0, "the chorus over the tunnel breakdown"},
        {{13, 0, 64}, {12, 0, 64}, 3.0, "the return over the tunnel breakdown"},
        {{3, 48, 64}, {3, 0, 16}, 2.0, "the build rises"},
        {{3, 0, 64}, {2, 0, 64}, 0.5, "the second build above the first"},
        {{14, 48, 64}, {14, 16, 32}, 3.0, "the swell rises out of the blurred bar"},
        // The middle breathes: a repeat played harder, another stripped down.
        {{6, 0, 64}, {4, 0, 64}, 1.5, "the main section's return above its first pass"},
        {{8, 0, 64}, {9, 0, 64}, 1.5, "the D minor repeat stripped down"},
        {{10, 0, 64}, {9, 0, 64}, 1.5, "the chorus lifts out of the stripped repeat"},
        // The build-up before the climax rises through its snare roll.
        {{15, 48, 64}, {15, 0, 16}, 2.0, "the snare roll grows out of the build-up"},
    };
    for (int climax : {16, 17})
        for (int pos = 2; pos < 16; ++pos)
            steps.push_back({{climax, 0, 64}, {pos, 0, 64}, 2.0, "the climax over the body"});
    for (const Step &s : steps) {
        const double louder = position_db(r, s.louder.pos, s.louder.from, s.louder.to);
        const double quieter = position_db(r, s.quieter.pos, s.quieter.from, s.quieter.to);
        EXPECT_GE(louder - quieter, s.db)
            << s.what << ": position " << s.louder.pos << " rows " << s.louder.from << "-"
            << s.louder.to - 1 << " at " << louder << " dB, position " << s.quieter.pos << " rows "
            << s.quieter.from << "-" << s.quieter.to - 1 << " at " << quieter << " dB";
    }
}

// The mix reaches up: the spectral centroid of the whole song and the share of
// its energy above 8 kHz (the hats, cymbals and the lead's upper harmonics).
TEST(MusicRender, MixIsBright) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    std::vector<double> mid(r.sum.size() / 2);
    for (size_t i = 0; i < mid.size(); ++i) mid[i] = (r.sum[2 * i] + r.sum[2 * i + 1]) / 2.0;
    const spectrum_figures s = measure_spectrum(mid.data(), (long)mid.size(), kModRate, 8000.0);
    EXPECT_GE(s.centroid_hz, 800.0);
    EXPECT_GE(s.high_share, 0.012);
    RecordProperty("centroid_hz", std::to_string(s.centroid_hz));
    RecordProperty("share_above_8khz", std::to_string(s.high_share));
}

// The climax's first position, where the picture is brightest too, is the
// brightest position of the song: its spectral centroid lies above every
// other position's.
TEST(MusicRender, ClimaxIsTheBrightestPosition) {
    const Render &r = render();
    ASSERT_FALSE(r.sum.empty());
    constexpr int kClimax = 16;
    double centroid[kPositions];
    for (int pos = 0; pos < kPositions; ++pos) {
        const long a = (long)pos * kRows * kRowFrames, n = (long)kRows * kRowFrames;
        std::vector<double> mid(n);
        for (long i = 0; i < n; ++i) mid[i] = (r.sum[2 * (a + i)] + r.sum[2 * (a + i) + 1]) / 2.0;
        centroid[pos] = measure_spectrum(mid.data(), n, kModRate, 8000.0).centroid_hz;
    }
    for (int pos = 0; pos < kPositions; ++pos)
        if (pos != kClimax) {
            EXPECT_GT(centroid[kClimax], centroid[pos])
                << "position " << pos << " at " << centroid[pos] << " Hz";
        }
}
