// Speed of the sync engine's callback path (player + mixer + stamping) and of
// the whole `nitrate-mod render` process, both in x realtime: seconds of music
// made per second of wall time.
//
//   sync_bench                          Google Benchmark run of both; argument 0 is a
//                                       synthetic 4-channel song, 1 the show's module
//   sync_bench --write-module FILE.mod  writes the synthetic module, e.g. for
//                                       hyperfine 'nitrate-mod render FILE.mod out.wav'
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sync/engine.h"
#include "sync/platform.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"
#include "tools/nitrate-mod/modrender.h"

#ifdef NITRATE_HAVE_EMBEDDED_MODULE
#include "data/catalogue.h"
#endif

extern char **environ;

namespace {

// Four channels that never fall silent: looped samples struck every 4 rows,
// with vibrato, volume slides, arpeggio and portamento on the way. Eight
// patterns over 16 positions: about 123 s of music at 125 bpm.
mod_desc bench_song() {
    mod_desc m;
    m.title = "sync bench";
    m.patterns.resize(8);
    for (int p = 0; p < 8; ++p) {
        mod_pattern &pat = m.patterns[static_cast<size_t>(p)];
        for (int row = 0; row < 64; row += 4)
            for (int c = 0; c < 4; ++c) {
                const int note = 12 + (p * 5 + row / 4 + c * 7) % 48;
                const int fx[4][2] = {{0x4, 0x36}, {0xA, 0x01}, {0x0, 0x47}, {0x3, 0x10}};
                pat.set(row, c, mod_note(note, 1 + c, fx[c][0], fx[c][1]));
                pat.set(row + 2, c, mod_fx(fx[(c + 1) % 4][0], fx[(c + 1) % 4][1]));
            }
    }
    for (int i = 0; i < 16; ++i) m.order.push_back(i % 8);
    m.samples.push_back(mod_sample_loop(saw_wave(4096, 64, 100), 0, 4096, 64));
    m.samples.push_back(mod_sample_loop(saw_wave(2048, 40, 90), 1024, 1024, 56));
    m.samples.push_back(mod_sample_loop(saw_wave(8192, 100, 80), 0, 8192, 60));
    m.samples.push_back(mod_sample_loop(saw_wave(1024, 16, 70), 512, 512, 64));
    return m;
}

std::vector<uint8_t> song_bytes() {
    return build_mod(bench_song());
}

uint32_t virtual_now = 0;

// Module 0: the synthetic song above; 1: the show's own module (when built in).
std::vector<uint8_t> module_bytes(int which) {
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
    if (which == 1) return std::vector<uint8_t>(formula3, formula3 + kModuleSize);
#endif
    (void)which;
    return song_bytes();
}

void load_song(std::vector<uint8_t> &image, int which) {
    reset_player_globals();
    const mzx_platform p = mzx_virtual_platform(&virtual_now);
    mzx_set_platform(&p);
    mzx_reset();
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    image = module_bytes(which);
    if (!mzx_get_sized(image.data(), image.size())) std::abort();
}

// The device callback's work: 2048 frames of silence handed to mzx_render.
// x_realtime is per CPU second (the benchmark's default clock); Time shows wall.
void BM_CallbackPath(benchmark::State &state) {
    std::vector<uint8_t> image;
    load_song(image, static_cast<int>(state.range(0)));
    static int16_t buffer[2 * kMzxBufferFrames];
    uint32_t t = 0;
    for (auto _ : state) {
        std::memset(buffer, 0, sizeof buffer);
        mzx_render(buffer, kMzxBufferFrames, t);
        t += 46;
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kMzxBufferFrames / kMzxRate,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallbackPath)->Arg(0);
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
BENCHMARK(BM_CallbackPath)->Arg(1);
#endif

// The silent fallback's work: the same with a null stream.
void BM_CallbackPathSilent(benchmark::State &state) {
    std::vector<uint8_t> image;
    load_song(image, 0);
    uint32_t t = 0;
    for (auto _ : state) {
        mzx_render(nullptr, kMzxBufferFrames, t);
        t += 46;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kMzxBufferFrames / kMzxRate,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallbackPathSilent);

// The whole program: start, load, measure the pass, render, write the WAV.
void BM_RenderProcess(benchmark::State &state) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string module = dir + "/nitrate-sync-bench.mod";
    const std::string wav = dir + "/nitrate-sync-bench.wav";
    const std::vector<uint8_t> bytes = module_bytes(static_cast<int>(state.range(0)));
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Length of one pass, as the tool measures it.
    if (!modrender_load(bytes.data(), bytes.size())) std::abort();
    const double seconds = static_cast<double>(modrender_measure(1).frames) / kModRate;
    double child_cpu = 0.0; // user + system seconds of the tool, whatever the machine's load
    for (auto _ : state) {
        const char *argv[] = {NITRATE_MOD_PATH, "render", module.c_str(), wav.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, NITRATE_MOD_PATH, nullptr, nullptr, const_cast<char **>(argv),
                        environ) != 0)
            std::abort();
        int status = 0;
        struct rusage usage;
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
        child_cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    // Wall time (the goal) and, beside it, the tool's own CPU time.
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * seconds, benchmark::Counter::kIsRate);
    state.counters["x_realtime_cpu"] =
        child_cpu > 0 ? static_cast<double>(state.iterations()) * seconds / child_cpu : 0.0;
    state.counters["song_s"] = seconds;
    std::remove(module.c_str());
    std::remove(wav.c_str());
}
BENCHMARK(BM_RenderProcess)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
BENCHMARK(BM_RenderProcess)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-module") == 0) {
        const std::vector<uint8_t> bytes = song_bytes();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
