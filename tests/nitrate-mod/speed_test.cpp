// Guards of the renderer's speed, as ratios of CPU times measured side by side
// in one run (never an absolute time: the machine is shared). Each side runs
// in turn, several rounds, and the medians are compared, with a wide margin:
// they catch a render that became twice as slow, not noise.
//   - Counting the wraps beside the mix (and finding the quiet volume) against
//     the show's own plain mix of the same frames, in this process.
//   - `nitrate-mod render` as a whole process against xmp, an independent
//     module player from Debian, rendering the same module files to WAV.
// Optimised builds without sanitizers only.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"
#include "tests/support/tool_support.h"
#include "tools/nitrate-mod/modrender.h"

#ifdef NITRATE_HAVE_EMBEDDED_MODULE
#include "data/catalogue.h"
#endif

namespace ts = test_support;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr bool kMeasurable = false;
#else
constexpr bool kMeasurable = true;
#endif

constexpr int kRounds = 5;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Four loud looped saws struck every 4 rows with slides and vibrato, centred:
// the mix wraps at the show's volume. Four positions, about 31 s.
std::vector<uint8_t> loud_song() {
    mod_desc m;
    m.patterns.resize(2);
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 64; row += 4)
            for (int c = 0; c < 4; ++c) {
                const int fx[4][2] = {{0x4, 0x36}, {0xA, 0x01}, {0x0, 0x47}, {0x3, 0x10}};
                m.patterns[static_cast<size_t>(p)].set(
                    row, c,
                    mod_note(12 + (p * 5 + row / 4 + c * 7) % 48, 1 + c, fx[c][0], fx[c][1]));
            }
    m.order = {0, 1, 0, 1};
    m.samples.push_back(mod_sample_loop(saw_wave(4096, 64, 127), 0, 4096, 64));
    m.samples.push_back(mod_sample_loop(saw_wave(2048, 40, 120), 1024, 1024, 64));
    m.samples.push_back(mod_sample_loop(saw_wave(8192, 100, 127), 0, 8192, 64));
    m.samples.push_back(mod_sample_loop(saw_wave(1024, 16, 110), 512, 512, 64));
    std::vector<uint8_t> image = build_mod(m);
    image.pop_back(); // the builder's extra zero byte is no part of the file
    return image;
}

struct guard_module {
    std::string name;
    std::vector<uint8_t> bytes;
    int volume;
};

std::vector<guard_module> guard_modules() {
    std::vector<guard_module> modules = {{"loud", loud_song(), 64}};
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
    const std::vector<uint8_t> show(formula3, formula3 + kModuleSize);
    modules.push_back({"show", show, 64});
    modules.push_back({"show-loud", show, 200}); // wraps: the quiet volume is found too
#endif
    return modules;
}

int discard(void *, const int16_t *, int) {
    return 1;
}

// CPU seconds of one render of a whole pass, counted (with the quiet volume
// when it wraps) or plain.
double render_cpu(const guard_module &m, bool counted) {
    reset_player_globals();
    const double start = thread_cpu_seconds();
    if (!modrender_load(m.bytes.data(), m.bytes.size())) return -1;
    const int64_t frames = modrender_measure(1).frames;
    if (!modrender_load(m.bytes.data(), m.bytes.size())) return -1;
    mix_wraps wraps;
    modrender_render(frames, m.volume, discard, nullptr, nullptr, counted ? &wraps : nullptr);
    if (counted && wraps.samples != 0)
        modrender_volume_without_wraps(m.bytes.data(), m.bytes.size(), frames, m.volume, wraps);
    return thread_cpu_seconds() - start;
}

TEST(RenderSpeed, CountingTheWrapsCostsLittleBesideThePlainMix) {
    if (!kMeasurable) GTEST_SKIP() << "speed is measured on optimised builds without sanitizers";
    for (const guard_module &m : guard_modules()) {
        std::vector<double> counted, plain;
        for (int r = 0; r < kRounds; ++r) {
            counted.push_back(render_cpu(m, true));
            plain.push_back(render_cpu(m, false));
        }
        const double ratio = ts::median(counted) / ts::median(plain);
        std::printf("%-10s counted %.4f s, plain %.4f s: %.2fx\n", m.name.c_str(),
                    ts::median(counted), ts::median(plain), ratio);
        // About 1.25 when this was written.
        EXPECT_LT(ratio, 1.8) << m.name;
    }
}

TEST(RenderSpeed, WholeProcessOutrunsAnIndependentPlayer) {
    if (!kMeasurable) GTEST_SKIP() << "speed is measured on optimised builds without sanitizers";
    if (ts::shell_output("command -v xmp").empty()) GTEST_SKIP() << "xmp is not installed";
    const std::string dir = ts::make_temp_dir("nitrate-speed");
    ASSERT_FALSE(dir.empty());
    std::vector<double> ratios;
    for (const guard_module &m : guard_modules()) {
        const std::string module = dir + "/" + m.name + ".mod";
        ts::write_file(module, m.bytes.data(), m.bytes.size());
        const std::vector<std::string> ours = {NITRATE_MOD_PATH, "render",
                                               "--volume",       std::to_string(m.volume),
                                               module,           dir + "/ours.wav"};
        const std::vector<std::string> xmp = {"xmp", "-q", "--norc", "-o", dir + "/xmp.wav",
                                              module};
        std::vector<double> our_cpu, xmp_cpu;
        for (int r = 0; r < kRounds; ++r) {
            our_cpu.push_back(ts::process_cpu_seconds(ours));
            xmp_cpu.push_back(ts::process_cpu_seconds(xmp));
            ASSERT_GT(our_cpu.back(), 0.0) << m.name;
            ASSERT_GT(xmp_cpu.back(), 0.0) << m.name;
        }
        ratios.push_back(ts::median(xmp_cpu) / ts::median(our_cpu));
        std::printf("%-10s nitrate-mod %.4f s, xmp %.4f s: %.2fx\n", m.name.c_str(),
                    ts::median(our_cpu), ts::median(xmp_cpu), ratios.back());
    }
    ts::remove_tree(dir);
    // The goal is 3x; about 4x when this was written, so twice as slow fails.
    EXPECT_GT(ts::median(ratios), 2.0);
}

} // namespace
