#include "demo/show.h"
#include "display/palette.h"
#include "display/pixels.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One frame of the part that begins at the given music position: every call renders the next
// frame (two clock units later), as the show does at 25 frames per second.
void BM_ShowFrame(benchmark::State &state) {
    static bool tables = false;
    if (!tables) {
        show_init_tables();
        tables = true;
    }
    show_reset();
    const int32_t position = static_cast<int32_t>(state.range(0));
    int32_t clock = 2;
    bool quit = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(show_frame(clock, position, nullptr, 0, &quit));
        clock += 2;
    }
}
// 0 clip; 200 tunnel + clip; 332 film strip; 440 feedback filter; 816 blur; 1600 blocks.
BENCHMARK(BM_ShowFrame)
    ->Arg(0)
    ->Arg(200)
    ->Arg(332)
    ->Arg(440)
    ->Arg(816)
    ->Arg(1600)
    ->Unit(benchmark::kMicrosecond);

void BM_PaletteConversion(benchmark::State &state) {
    burnpalette(1, 0);
    std::vector<uint8_t> frame(kFrameBytes);
    for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint32_t> staged(kFrameBytes);
    for (auto _ : state) {
        koelli_convert_8(staged.data(), frame.data(), kFrameBytes, koelli_palette_entries());
        benchmark::DoNotOptimize(staged.data());
    }
}
BENCHMARK(BM_PaletteConversion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
