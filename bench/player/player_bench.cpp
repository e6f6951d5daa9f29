// Rendering speed of a whole 4-channel module, replay engine included: one
// pt_play per tick, then the tick's frames mixed, as the device callback does.
// "x_realtime" is seconds of audio rendered per second of CPU.
//
// Run: build-*/player_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "player/loader.h"
#include "player/replay.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "tests/support/modbuilder.h"

namespace {

constexpr int kRate = kMixDefaultRate;

std::vector<int8_t> tone(int n, double cycles) {
    std::vector<int8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] =
            static_cast<int8_t>(std::lround(100.0 * std::sin(6.283185307179586 * cycles * i / n)));
    return b;
}

// Notes on every row of every channel, with vibrato, slides and arpeggio, so
// that the engine sends a pitch on most ticks.
mod_desc busy_module() {
    mod_desc d;
    d.order = {0, 1};
    d.patterns.resize(2);
    d.samples.push_back(mod_sample_loop(tone(2048, 16), 0, 2048));
    d.samples.push_back(mod_sample_data(tone(8000, 40)));
    for (int p = 0; p < 2; ++p) {
        for (int r = 0; r < 64; ++r) {
            d.patterns[p].set(r, 0, mod_note(24 + r % 12, 1, 4, 0x46));
            d.patterns[p].set(r, 1, mod_note(36 + r % 7, 2, 0, 0x37));
            d.patterns[p].set(r, 2, mod_note(30 + r % 5, 1, 0xA, 0x01));
            d.patterns[p].set(r, 3, mod_note(40 + r % 3, 2, 1, 0x02));
        }
    }
    return d;
}

void BM_PlayAndMixModule(benchmark::State &state) {
    std::vector<uint8_t> image = build_mod(busy_module());
    sd_mix_setfunctions();
    sd_mix_init(kRate, 2048);
    sd_setmainvolume(64);
    if (pt_takemod(image.data()) != 1) {
        state.SkipWithError(pt_errorstr);
        return;
    }
    pt_init();
    std::vector<int16_t> buffer(2 * 2048);
    double frames_total = 0;
    for (auto _ : state) {
        pt_play();
        const int frames = 5512500 / (pt_bpmtempo * 50);
        std::memset(buffer.data(), 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
        sd_mix_stereo(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
        frames_total += frames;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(frames_total / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayAndMixModule);

} // namespace

BENCHMARK_MAIN();
