// The renderer against an independent module player: `nitrate-mod render M out.wav` and
// `xmp -q --norc -o out.wav M` (Debian's xmp, its default spline mixing) as whole processes,
// in turn, several rounds per module; the figure is user + system CPU time of each process,
// whatever the machine's load. Prints per module the medians and their ratio (xmp / ours,
// the goal is at least 3), then the median, quartiles and extremes of the ratios and the load
// average before and after.
//
//   render_bench [--rounds N] [--volume V] MODULE.mod...
//
// The WAV files go to the system's temporary directory and are removed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_support.h"

namespace ts = test_support;

namespace {

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 5;
    std::string volume = "64";
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--volume") == 0 && i + 1 < argc)
            volume = argv[++i];
        else
            modules.push_back(argv[i]);
    }
    if (modules.empty()) {
        std::fprintf(stderr, "usage: render_bench [--rounds N] [--volume V] MODULE.mod...\n");
        return 2;
    }
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string ours_wav = dir + "/render-bench-" + std::to_string(getpid()) + "-ours.wav";
    const std::string xmp_wav = dir + "/render-bench-" + std::to_string(getpid()) + "-xmp.wav";
    std::printf("load average before: %s\n", load_average().c_str());
    std::printf("%-36s %12s %12s %8s\n", "module", "nitrate-mod", "xmp", "ratio");
    std::vector<double> ratios;
    for (const std::string &m : modules) {
        std::vector<double> ours, xmp;
        for (int r = 0; r < rounds; ++r) {
            ours.push_back(ts::process_cpu_seconds(
                {NITRATE_MOD_PATH, "render", "--volume", volume, m, ours_wav}));
            xmp.push_back(ts::process_cpu_seconds({"xmp", "-q", "--norc", "-o", xmp_wav, m}));
        }
        if (*std::min_element(ours.begin(), ours.end()) < 0 ||
            *std::min_element(xmp.begin(), xmp.end()) < 0) {
            std::printf("%-36s failed\n", std::filesystem::path(m).filename().c_str());
            continue;
        }
        ratios.push_back(ts::median(xmp) / ts::median(ours));
        std::printf("%-36s %10.4f s %10.4f s %7.2fx\n", std::filesystem::path(m).filename().c_str(),
                    ts::median(ours), ts::median(xmp), ratios.back());
    }
    std::remove(ours_wav.c_str());
    std::remove(xmp_wav.c_str());
    if (ratios.empty()) return 1;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    std::printf("xmp / nitrate-mod over %zu modules: median %.2fx, quartiles %.2fx..%.2fx, "
                "extremes %.2fx..%.2fx (goal: at least 3x)\n",
                n, ts::median(ratios), ratios[n / 4], ratios[(3 * n) / 4], ratios.front(),
                ratios.back());
    std::printf("load average after: %s\n", load_average().c_str());
    return 0;
}
