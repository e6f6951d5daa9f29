// Figures of the maker's path: how long a jump to any moment of the show takes, what the
// checkpoints cost to build and to keep, and what nitrate-capture --from costs early and late
// in the show. Prints one line per figure; the load average is printed beside them, since the
// machine is shared.
//
//   jump_bench [TARGETS] [SPACING]     (defaults 60 targets, a checkpoint every 50 pictures)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "data/catalogue.h"
#include "demo/jump.h"
#include "demo/start.h"
#include "sync/engine.h"
#include "sync/platform.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

void print_load() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

struct spread {
    double median, worst;
};

spread jumps(const std::vector<uint32_t> &targets) {
    std::vector<double> took;
    for (uint32_t ms : targets) {
        show_cadence at;
        const auto t0 = clock_type::now();
        show_jump(show_moment_at_ms(ms), &at);
        took.push_back(ms_since(t0));
    }
    std::sort(took.begin(), took.end());
    return {took[took.size() / 2], took.back()};
}

// Wall time of one run of the capture, in ms; negative when it failed.
double capture_run(const char *program, int from, int to) {
    const std::string out = "/dev/null";
    const std::string from_s = std::to_string(from), to_s = std::to_string(to);
    const auto t0 = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, out.c_str(), "--format", "y4m", "--from", from_s.c_str(), "--to",
              to_s.c_str(), "--size", "320x200", "--quiet", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return ms_since(t0);
}

} // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 60;
    const int spacing = argc > 2 ? std::atoi(argv[2]) : 50;
    if (count < 1 || spacing < 1) {
        std::fprintf(stderr, "usage: jump_bench [TARGETS] [SPACING]\n");
        return 2;
    }
    print_load();
    // The capture's start-up: no device, the music loaded and started at clock 0.
    static uint32_t zero = 0;
    static const mzx_platform still = mzx_virtual_platform(&zero);
    mzx_set_platform(&still);
    show_build_tables();
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    if (!mzx_get(formula3)) return 1;
    mzx_start(kMzxScreenRate);
    show_jump_init();

    auto t0 = clock_type::now();
    if (!show_checkpoints_build(spacing)) {
        std::fprintf(stderr, "jump_bench: no memory for the checkpoints\n");
        return 1;
    }
    const double build_ms = ms_since(t0);
    const show_checkpoint_figures f = show_checkpoints();
    std::printf("checkpoints: %d, one every %d pictures (%.1f s), %.1f MB, built in %.0f ms "
                "(the whole show at the cadence: %d pictures)\n",
                f.count, f.spacing, f.spacing * kCadenceFrameMs / 1000.0, f.bytes / 1048576.0,
                build_ms, f.frames);

    // Targets spread evenly over the show, each moved off the picture grid a little.
    const uint32_t last_ms = static_cast<uint32_t>(f.frames) * kCadenceFrameMs;
    std::vector<uint32_t> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(static_cast<uint32_t>(static_cast<uint64_t>(last_ms) * i / count) +
                          static_cast<uint32_t>(i * 7 % 40));
    const spread with = jumps(targets);
    std::printf("jump with checkpoints, %d targets: median %.2f ms, worst %.2f ms\n", count,
                with.median, with.worst);
    show_checkpoints_free();
    const spread without = jumps(targets);
    std::printf("jump from the start state alone, %d targets: median %.2f ms, worst %.2f ms\n",
                count, without.median, without.worst);

#ifdef NITRATE_CAPTURE_PROGRAM
    // Side by side, alternating, the median of five of each.
    std::vector<double> early, late;
    for (int i = 0; i < 5; ++i) {
        early.push_back(capture_run(NITRATE_CAPTURE_PROGRAM, 100, 110));
        late.push_back(capture_run(NITRATE_CAPTURE_PROGRAM, 1740, 1750));
    }
    std::sort(early.begin(), early.end());
    std::sort(late.begin(), late.end());
    std::printf("nitrate-capture --from 100 --to 110: median %.0f ms; --from 1740 --to 1750: "
                "median %.0f ms (5 runs each, alternating)\n",
                early[2], late[2]);
#endif
    print_load();
    return 0;
}
