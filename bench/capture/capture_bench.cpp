// Per-frame costs of the capture. The picture is a stand-in for the show's: one-bit blobs
// (as the clips give) with film-wear speckles, so the encoders see edges and noise.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "tools/capture/output.h"
#include "tools/capture/scale.h"

namespace {

// Builds a fixed grey picture of kSourceWidth x kSourceHeight bytes: an ellipse at level 220
// centred on (160, 100) over a background of 20. About one pixel in 50 is replaced by a random
// byte. The fixed seed 7 gives the same picture on every run, so encoder timings stay comparable.
std::vector<uint8_t> show_like_picture() {
    std::vector<uint8_t> p(kSourceWidth * kSourceHeight);
    std::mt19937 rng(7);
    for (int y = 0; y < kSourceHeight; ++y)
        for (int x = 0; x < kSourceWidth; ++x) {
            const int dx = x - 160, dy = y - 100;
            // The ellipse reaches 120 pixels sideways and 60 up and down. At (250, 100), dx = 90
            // gives 8100 / 4 = 2025 < 3600, so the pixel is 220. At (290, 100), 130 * 130 / 4 =
            // 4225, so it is 20.
            uint8_t v = (dx * dx / 4 + dy * dy < 60 * 60) ? 220 : 20;
            // A second rng() draw gives the speckle's value, separate from the draw that chose the
            // pixel.
            if (rng() % 50 == 0) v = static_cast<uint8_t>(rng());
            p[y * kSourceWidth + x] = v;
        }
    return p;
}

// Returns the geometry capture_plan wrote into g; its status and error text are not examined.
capture_geometry plan(int w, int h, capture_aspect a) {
    capture_geometry g;
    std::string error;
    capture_plan(w, h, a, &g, &error);
    return g;
}

// The yardstick is one copy of a 1600 x 1000 frame, the same byte count that the 1600 x 1000 scale
// and y4m benchmarks produce.
void BM_CopyOutputFrame(benchmark::State &state) {
    std::vector<uint8_t> a(1600 * 1000, 1), b(1600 * 1000);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_CopyOutputFrame);

// The show's picture scaled to a width x height output at an aspect.
void scale_frames(benchmark::State &state, int width, int height, capture_aspect aspect) {
    // The picture and the scaler are built before the timed loop, so only scale() is measured.
    const std::vector<uint8_t> src = show_like_picture();
    capture_scaler s(plan(width, height, aspect));
    // The cast to size_t comes before the multiply, so the byte count is computed in size_t.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    for (auto _ : state) {
        s.scale(src.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ScaleSquare1600x1000(benchmark::State &state) {
    scale_frames(state, 1600, 1000, capture_aspect::square);
}
BENCHMARK(BM_ScaleSquare1600x1000);

void BM_ScaleFourThree1440x1080(benchmark::State &state) {
    scale_frames(state, 1440, 1080, capture_aspect::four_three);
}
BENCHMARK(BM_ScaleFourThree1440x1080);

void BM_Y4mFrame1600x1000(benchmark::State &state) {
    // bytes is reused across iterations, and y4m_frame writes each frame into it.
    std::vector<uint8_t> big(1600 * 1000, 9), bytes;
    for (auto _ : state) {
        y4m_frame(big.data(), 1600, 1000, false, &bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Y4mFrame1600x1000);

void BM_PngEncode(benchmark::State &state) {
    // f multiplies both sides: Arg(5) encodes 25 times the pixels of Arg(1).
    const int f = static_cast<int>(state.range(0));
    const std::vector<uint8_t> src = show_like_picture();
    capture_scaler s(plan(kSourceWidth * f, kSourceHeight * f, capture_aspect::square));
    std::vector<uint8_t> big(static_cast<size_t>(kSourceWidth * f) * kSourceHeight * f), png;
    // The picture is scaled once; the loop times only png_encode_grey.
    s.scale(src.data(), big.data());
    for (auto _ : state) {
        png_encode_grey(big.data(), kSourceWidth * f, kSourceHeight * f, &png);
        benchmark::DoNotOptimize(png.data());
    }
    // Reports the size of the last PNG, showing how well the edges and speckles compress.
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_PngEncode)->Arg(1)->Arg(5);

} // namespace

BENCHMARK_MAIN();
