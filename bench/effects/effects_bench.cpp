// Effect timings on full 320 x 200 frames against a memcpy of one frame (64000 bytes).
// Each benchmark runs in repetitions; at the end a table gives every median and its ratio to the
// memcpy median of the same run. Goals: the worst frame under 0.5 ms, no effect above 40
// yardsticks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "effects/frame.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/post.h"
#include "effects/text.h"
#include "effects/tunneli.h"
#include "effects/video.h"

namespace {

// The clip has 10 frames of random bytes.
constexpr int kClipFrames = 10;

// buf is the working frame for every benchmark, and each benchmark sees whatever the ones before
// it left there. buf2 takes the second image for the two-buffer effects.
unsigned char buf[kScreenBytes];
unsigned char buf2[kScreenBytes];
std::vector<unsigned char> clip_bytes;
video_clip clip;

// Must run before any benchmark; main calls it first. buf gets p * 7 / 5 truncated to a byte: p =
// 100 gives 140, p = 200 gives 280, stored as 24.
void prepare() {
    init_filter();
    init_maf();
    mosaic_init(40);
    halftone_init(kScreenWidth, kScreenHeight);
    init_tunneli();
    std::mt19937 rng(1);
    clip_bytes.resize(kClipFrames * kVideoFrameBytes);
    for (auto &b : clip_bytes) b = static_cast<unsigned char>(rng() & 255);
    // clip points into clip_bytes, so clip_bytes must not be resized after this.
    clip = video_clip{0.0f, "", clip_bytes.data(), kClipFrames};
    for (int p = 0; p < kScreenBytes; ++p) buf[p] = static_cast<unsigned char>(p * 7 / 5);
}

// The median of this benchmark is the yardstick for the table. ClobberMemory keeps the copy from
// being dropped.
void BM_memcpy_frame(benchmark::State &state) {
    for (auto _ : state) {
        std::memcpy(buf2, buf, kScreenBytes);
        benchmark::DoNotOptimize(buf2);
        benchmark::ClobberMemory();
    }
}

void BM_tunneli_texture(benchmark::State &state) {
    // t advances once per iteration, so each iteration draws a new moment of the tunnel.
    int32_t t = 0;
    for (auto _ : state) {
        tunneli(buf, t++, 0);
        benchmark::ClobberMemory();
    }
}

void BM_tunneli_threshold(benchmark::State &state) {
    int32_t t = 0;
    for (auto _ : state) {
        // Differs from BM_tunneli_texture only in the last argument, 100 instead of 0.
        tunneli(buf, t++, 100);
        benchmark::ClobberMemory();
    }
}

// The clip at speed 0.7, a frame every 40 ms, drawn with show_video's last argument `mode`.
void show_video_frames(benchmark::State &state, int mode) {
    // Resetting first makes playback start from the same state in every repetition. time grows 40
    // per frame, the 25 fps step.
    video_reset();
    set_video_spd(0.7f);
    int32_t time = 0;
    for (auto _ : state) {
        show_video(buf, &clip, time += 40, mode);
        benchmark::ClobberMemory();
    }
}

void BM_show_video_replace(benchmark::State &state) {
    show_video_frames(state, 16);
}

void BM_show_video_add(benchmark::State &state) {
    show_video_frames(state, 0);
}

void BM_text_put(benchmark::State &state) {
    int32_t t = 0;
    for (auto _ : state) {
        text_put(buf, 60, 100, 9, t++); // strip 9, the tallest (38 rows)
        benchmark::ClobberMemory();
    }
}

void BM_vert_maf_60(benchmark::State &state) {
    for (auto _ : state) {
        vert_maf(buf, buf2, 0, 0, 0, 0, kScreenWidth, kScreenHeight, kScreenWidth, 200, 60);
        benchmark::ClobberMemory();
    }
}

void BM_horiz_maf_60(benchmark::State &state) {
    for (auto _ : state) {
        horiz_maf(buf, buf2, 0, 0, 0, 0, kScreenWidth, kScreenHeight, kScreenWidth, 200, 60);
        benchmark::ClobberMemory();
    }
}

void BM_filter_kokko(benchmark::State &state) {
    int32_t t = 0;
    for (auto _ : state) {
        filter_kokko(buf, t++, 250, 1, 0);
        benchmark::ClobberMemory();
    }
}

void BM_zoom(benchmark::State &state) {
    for (auto _ : state) {
        zoom(buf2, buf, kScreenWidth, kScreenHeight, 250, 250, 1);
        benchmark::ClobberMemory();
    }
}

void BM_blox_20(benchmark::State &state) {
    for (auto _ : state) {
        blox(buf, 20, 40, 3);
        benchmark::ClobberMemory();
    }
}

void BM_blox_32(benchmark::State &state) {
    for (auto _ : state) {
        blox(buf, 32, 244, 0);
        benchmark::ClobberMemory();
    }
}

void BM_noise(benchmark::State &state) {
    int32_t t = 0;
    for (auto _ : state) {
        noise(buf, t);
        // t wraps at 10000, staying in 0..9999.
        t = (t + 1) % 10000;
        benchmark::ClobberMemory();
    }
}

void BM_filmi(benchmark::State &state) {
    // Starts at 40000 and grows 0.015 per frame, matching the value BM_worst_frame passes.
    float s = 40000.0f;
    for (auto _ : state) {
        filmi(buf2, buf, s += 0.015f);
        benchmark::ClobberMemory();
    }
}

void BM_mosaic(benchmark::State &state) {
    for (auto _ : state) {
        mosaic(buf, buf2);
        benchmark::ClobberMemory();
    }
}

void BM_halftone(benchmark::State &state) {
    for (auto _ : state) {
        halftone(buf2, buf, 256);
        benchmark::ClobberMemory();
    }
}

// The heaviest frame the show can build: tunnel, clip added onto it, text, vertical blur of
// length 60 copied back, feedback filter, blocks, noise and the film strip.
void BM_worst_frame(benchmark::State &state) {
    // t grows by 2 per iteration, so the clip time t * 20 also advances 40 per frame.
    video_reset();
    int32_t t = 0;
    for (auto _ : state) {
        tunneli(buf, t, 0);
        set_video_spd(1.0f);
        show_video(buf, &clip, t * 20, 0);
        text_put(buf, 60, 100, 9, t);
        vert_maf(buf, buf2, 0, 0, 0, 0, kScreenWidth, kScreenHeight, kScreenWidth, 200, 60);
        // vert_maf wrote its result into buf2; copying it back lets the following steps act on the
        // blurred frame.
        std::memcpy(buf, buf2, kScreenBytes);
        filter_kokko(buf, t, 250, 1, 0);
        blox(buf, 20, 40, 3);
        noise(buf, t);
        filmi(buf2, buf, static_cast<float>(t * 0.015 + 40000));
        t += 2;
        benchmark::ClobberMemory();
    }
}

// Collects the median of every benchmark while the console reporter prints as usual.
class median_reporter : public benchmark::ConsoleReporter {
  public:
    // The console output is left as it is. With aggregates only, runs holds mean, median and
    // similar rows, and only the median is kept. For kMicrosecond the multiplier is 1e6, so to_ns
    // is 1000: 12.5 us is stored as 12500 ns.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const double to_ns = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            order_.push_back(run.run_name.function_name);
            medians_[run.run_name.function_name] = {run.GetAdjustedRealTime() * to_ns,
                                                    run.GetAdjustedCPUTime() * to_ns};
        }
    }
    // CPU time is the steadier figure on a machine shared with other work; wall time is printed
    // beside it. The ratio is of CPU times.
    void print_table() const {
        // Without the memcpy median there is nothing to divide by, so no table is printed.
        const auto yard = medians_.find("BM_memcpy_frame");
        if (yard == medians_.end()) return;
        std::printf("\n%-20s %14s %15s %10s\n", "effect (320x200)", "median cpu us",
                    "median wall us", "x memcpy");
        for (const auto &name : order_) {
            const auto &m = medians_.at(name);
            // c_str() + 3 drops the "BM_" prefix. The ratio is CPU time over memcpy CPU time, so
            // the memcpy row reads 1.00 and the goal is a value of 40 or less.
            std::printf("%-20s %14.2f %15.2f %10.2f\n", name.c_str() + 3, m.cpu / 1000.0,
                        m.wall / 1000.0, m.cpu / yard->second.cpu);
        }
    }

  private:
    struct median {
        double wall, cpu; // nanoseconds
    };
    // order_ keeps the order in which results arrived; the map alone would print names sorted.
    std::vector<std::string> order_;
    std::map<std::string, median> medians_;
};

} // namespace

// Gives every effect 15 repetitions in microseconds and reports only the aggregates, which supply
// the median the reporter needs.
#define EFFECT_BENCH(fn)                                                                           \
    BENCHMARK(fn)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)
EFFECT_BENCH(BM_memcpy_frame);
EFFECT_BENCH(BM_tunneli_texture);
EFFECT_BENCH(BM_tunneli_threshold);
EFFECT_BENCH(BM_show_video_replace);
EFFECT_BENCH(BM_show_video_add);
EFFECT_BENCH(BM_text_put);
EFFECT_BENCH(BM_vert_maf_60);
EFFECT_BENCH(BM_horiz_maf_60);
EFFECT_BENCH(BM_filter_kokko);
EFFECT_BENCH(BM_zoom);
EFFECT_BENCH(BM_blox_20);
EFFECT_BENCH(BM_blox_32);
EFFECT_BENCH(BM_noise);
EFFECT_BENCH(BM_filmi);
EFFECT_BENCH(BM_mosaic);
EFFECT_BENCH(BM_halftone);
EFFECT_BENCH(BM_worst_frame);

int main(int argc, char **argv) {
    // Tables, the clip and buf are prepared before any benchmark runs.
    prepare();
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when an argument is not recognised.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after every benchmark has reported, so all medians are present.
    reporter.print_table();
    benchmark::Shutdown();
    return 0;
}
