// Mixing speed: four channels (two looping, two one-shot samples) mixed at
// 44100 Hz into a 2048-frame device buffer, the way the device callback uses
// the mixer. "x_realtime" is seconds of audio mixed per second of CPU.
//
// Run: build-*/mixer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/mixer.h"

namespace {

constexpr int kRate = kMixDefaultRate;
constexpr int kBufferFrames = 2048;
constexpr int kChannels = 4;

struct bench_voice {
    int period;
    bool loop;
    int panning;
};

std::vector<int8_t> sample_bytes(int n) {
    std::vector<int8_t> b(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<int8_t>(std::lround(100.0 * std::sin(i * 0.05)));
    return b;
}

void setup_channels(std::vector<int8_t> &loop, std::vector<int8_t> &shot,
                    const bench_voice (&voices)[kChannels]) {
    sd_mix_init(kRate, kBufferFrames);
    mix_setmainvolume(64);
    mix_setactivechannels(kChannels);
    const int loop_len = static_cast<int>(loop.size()) - 1;
    mix_getsample(1, loop.data(), loop_len, 1000, loop_len, 1);
    mix_getsample(2, shot.data(), static_cast<int>(shot.size()) - 1, 0, 2, 0);
    for (int c = 0; c < kChannels; ++c) {
        mix_selectchannel(c);
        mix_setsample(voices[c].loop ? 1 : 2);
        mix_setvolume(64);
        mix_setpanning(voices[c].panning);
        mix_setamigaperiod(voices[c].period);
        mix_setoffset(0);
    }
}

// One-shot voices that ended are restarted, as a player would on new notes,
// so that all four channels keep mixing.
void restart_ended() {
    for (int c = 0; c < kChannels; ++c) {
        if (mix_realchannels[c].volume == 0) {
            mix_selectchannel(c);
            mix_setvolume(64);
            mix_setamigaperiod(c == 1 ? 214 : 339);
            mix_setoffset(0);
        }
    }
}

void BM_MixFourChannels(benchmark::State &state) {
    std::vector<int8_t> loop = sample_bytes(16000), shot = sample_bytes(60000);
    const bench_voice voices[kChannels] = {
        {428, true, 64}, {214, false, 192}, {113, true, 80}, {339, false, 176}};
    setup_channels(loop, shot, voices);
    std::vector<int16_t> buffer(2 * kBufferFrames);
    for (auto _ : state) {
        // The device hands over a buffer filled with silence.
        std::memset(buffer.data(), 0, buffer.size() * sizeof(int16_t));
        restart_ended();
        sd_mix_stereo(buffer.data(), kBufferFrames);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * kBufferFrames / kRate;
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kBufferFrames * kChannels); // channel-frames
}
BENCHMARK(BM_MixFourChannels);

// The same four channels with no output (the silent fallback's null stream).
void BM_AdvanceFourChannelsNoOutput(benchmark::State &state) {
    std::vector<int8_t> loop = sample_bytes(16000), shot = sample_bytes(60000);
    const bench_voice voices[kChannels] = {
        {428, true, 64}, {214, false, 192}, {113, true, 80}, {339, false, 176}};
    setup_channels(loop, shot, voices);
    for (auto _ : state) {
        restart_ended();
        sd_mix_stereo(nullptr, kBufferFrames);
        benchmark::ClobberMemory();
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * kBufferFrames / kRate;
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceFourChannelsNoOutput);

} // namespace

BENCHMARK_MAIN();
