// The program's entry: the show's start-up (demo/start.h) with SDL's audio device and OpenGL
// display as its edges, then the paced frame loop with SDL's clock, keyboard and the display
// plugged into it.
//
// Two environment variables let tests and measurements look at a run; nothing else is ever
// said (demo/process.h: standard error, or a message box on Windows) unless the display cannot
// be opened:
//   NITRATE_REPORT=path  when the show ends, a few lines about the run (last music position,
//                        frames, frames presented in each second, peak memory);
//   NITRATE_TRACE=path   one line per presented frame: "frame clock position keys... t0 t1"
//                        with the wall-clock nanoseconds before and after presenting, enough
//                        to render the very same frames again without a window.
#include "data/catalogue.h"
#include "demo/jump.h"
#include "demo/loop.h"
#include "demo/maker.h"
#include "demo/maker_overlay.h"
#include "demo/options.h"
#include "demo/process.h"
#include "demo/show.h"
#include "demo/start.h"
#include "display/koelli.h"
#include "sync/engine.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

extern "C" int SDL_main(int argc, char **argv);

namespace {

constexpr int kSdlKeyDown = SDL_KEYDOWN;

// Presentations counted per second of the show for the report; longer shows fold into the last.
constexpr int kReportSeconds = 600;

constexpr int kTraceKeys = kMaxKeysPerFrame;

struct run_record {
    uint32_t start_ticks = 0;
    bool started = false;
    int64_t first_present_ns = 0; // wall clock, for the exec-to-first-frame figure
    int32_t per_second[kReportSeconds] = {};
    FILE *trace = nullptr;
    int32_t frames = 0;
    int keys[kTraceKeys] = {};
    int nkeys = 0;
};
run_record record;

uint32_t sdl_ticks(void *) {
    return SDL_GetTicks();
}

int sdl_poll_keys(void *, int *keys, int max) {
    // Only key presses count; key releases, mouse events and the window system's quit
    // request (closing the window) are taken and dropped: the show does not end on them.
    int n = 0;
    SDL_Event event;
    while (n < max && SDL_PollEvent(&event) > 0)
        if (event.type == kSdlKeyDown) keys[n++] = event.key.keysym.sym;
    record.nkeys = n;
    for (int i = 0; i < n && i < kTraceKeys; ++i) record.keys[i] = keys[i];
    return n;
}

int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void sdl_present(void *, const unsigned char *frame, int32_t frame_clock, int32_t position) {
    const int64_t before = record.trace ? wall_ns() : 0;
    koelli_blit(const_cast<unsigned char *>(frame));
    if (record.trace) {
        std::fprintf(record.trace, "%d %d %d", record.frames, frame_clock, position);
        for (int i = 0; i < record.nkeys; ++i) std::fprintf(record.trace, " %d", record.keys[i]);
        std::fprintf(record.trace, " t %lld %lld\n", static_cast<long long>(before),
                     static_cast<long long>(wall_ns()));
        std::fflush(record.trace); // a test reads it while the show runs
    }
    ++record.frames;
    const uint32_t now = SDL_GetTicks();
    if (!record.started) {
        record.started = true;
        record.start_ticks = now;
        record.first_present_ns = wall_ns();
    }
    uint32_t second = (now - record.start_ticks) / 1000;
    if (second >= kReportSeconds) second = kReportSeconds - 1;
    ++record.per_second[second];
}

// The help, shown instead of the show when any argument asks for it (demo/process.h).
bool help_asked(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && process_is_help(argv[i])) return true;
    return false;
}

// Tells the user WHAT, a format with one file name.
void say(const char *what, const char *path) {
    char line[600];
    std::snprintf(line, sizeof line, what, path);
    process_message(line);
}

// NITRATE_TRACE=FILE: every presented frame timed into FILE.
void open_trace() {
    if (const char *trace = std::getenv("NITRATE_TRACE")) {
        record.trace = std::fopen(trace, "wb");
        if (!record.trace) say("cannot write the trace %s", trace);
    }
}

void write_report(const char *path) {
    FILE *f = std::fopen(path, "wb"); // the same bytes on every system
    if (!f) {
        say("cannot write the report %s", path);
        return;
    }
    const show_run_stats &s = show_last_run();
    std::fprintf(f, "last_position %d\n", s.last_position);
    std::fprintf(f, "last_frame_clock %d\n", s.last_frame_clock);
    std::fprintf(f, "frames %d\n", s.frames);
    std::fprintf(f, "wait_ms %u\n", s.wait_ms);
    std::fprintf(f, "first_present_ns %lld\n", static_cast<long long>(record.first_present_ns));
    std::fprintf(f, "max_rss_kb %ld\n", process_peak_memory_kb());
    std::fprintf(f, "frames_per_second");
    const uint32_t seconds = (SDL_GetTicks() - record.start_ticks) / 1000 + 1;
    for (uint32_t i = 0; i < seconds && i < static_cast<uint32_t>(kReportSeconds); ++i)
        std::fprintf(f, " %d", record.per_second[i]);
    std::fprintf(f, "\n");
    std::fclose(f);
}

// No audio device is not fatal: the sync engine then plays the music silently on the clock, so
// the show keeps its pace.
int open_audio(int rate, int buffer_frames) {
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO);
    return mzx_init(rate, buffer_frames);
}

const char *open_screen(void *flags) {
    koelli_open(kFrameWidth, kFrameHeight, 8, *static_cast<int *>(flags));
    if (const char *why = koelli_open_error()) return why;
    // SDL turns Ctrl-C and SIGTERM into its quit event, which the show drops like a click on
    // the window's close button. A signal from a terminal or a process manager is not the
    // window system, so give both their usual meaning back: they end the program.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return nullptr;
}

// --at and --maker: the show starts at a moment re-created exactly (demo/jump.h) and runs on
// the clock the jump shifted; in the maker's mode its keys pause, step, jump and loop, and the
// overlay tells where the show is.
constexpr int32_t kMakerCheckpointSpacing = 50; // pictures (2 s of the show) between checkpoints
constexpr int kMakerQueue = kMaxKeysPerFrame;

struct maker_run {
    bool on = false;
    show_cadence at;
    const unsigned char *picture = nullptr; // the picture on the screen
    int32_t position = 0;                   // its music position
    maker_action queue[kMakerQueue];
    int queued = 0;
    bool quit = false;
    std::chrono::steady_clock::time_point work_start;
    float work_ms = -1; // the last frame's work
};
maker_run maker;

void maker_show_overlay() {
    if (!maker.on || !maker_current().overlay) {
        koelli_overlay(nullptr, 0, 0);
        return;
    }
    maker_overlay_info info{};
    info.position = maker.position;
    info.music_ms = show_clock_ticks(nullptr);
    info.frame_ms = maker.work_ms;
    info.state = maker_current();
    koelli_overlay(maker_overlay_draw(info), kMakerOverlayWidth, kMakerOverlayHeight);
}

// The show's keys go to the show; the maker's are kept for after the frame.
int maker_poll_keys(void *ctx, int *keys, int max) {
    const int n = sdl_poll_keys(ctx, keys, max);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const maker_action a =
            maker.on ? maker_key(keys[i], maker.position) : maker_action{maker_op::none, 0};
        if (a.op == maker_op::none) {
            keys[kept++] = keys[i];
            if (keys[i] == kKeyEscape) maker.quit = true;
        } else if (maker.queued < kMakerQueue) {
            maker.queue[maker.queued++] = a;
        }
    }
    maker.work_start = std::chrono::steady_clock::now();
    return kept;
}

void maker_present(void *ctx, const unsigned char *frame, int32_t frame_clock, int32_t position) {
    maker.work_ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() -
                                                             maker.work_start)
                        .count();
    maker.picture = frame;
    maker.position = position;
    maker_show_overlay();
    sdl_present(ctx, frame, frame_clock, position);
}

// After a jump: the picture of the moment on the screen, the loop going on from it.
void maker_land(const show_io &io) {
    const int32_t clock = maker.at.frames * kCadenceFrameClock;
    maker.position = maker.at.position >= 0 ? maker.at.position : 0;
    if (maker.at.picture != nullptr) {
        maker.picture = maker.at.picture;
        maker_show_overlay();
        sdl_present(nullptr, maker.at.picture, clock, maker.position);
    }
    show_resume(io, clock, maker.position);
}

void maker_jump(const show_io &io, const show_when &when) {
    if (show_jump_now(when, &maker.at)) maker_land(io);
}

// Carries out the maker's keys taken since the last call.
void maker_act(const show_io &io) {
    for (int i = 0; i < maker.queued; ++i) {
        const maker_action &a = maker.queue[i];
        switch (a.op) {
        case maker_op::pause_toggle:
            show_clock_hold(maker_current().paused);
            break;
        case maker_op::step_frame: {
            show_clock_hold(true);
            // The cadence's next picture after the one on the screen.
            const uint32_t next =
                (show_clock_ticks(nullptr) / kCadenceFrameMs + 1) * kCadenceFrameMs;
            maker_jump(io, {false, 0, next});
            break;
        }
        case maker_op::jump:
            maker_jump(io, {true, a.target, 0});
            break;
        default:
            break;
        }
    }
    const bool changed = maker.queued > 0;
    maker.queued = 0;
    // Re-show the held picture when the overlay changed while paused.
    if (changed && maker_current().paused && maker.picture != nullptr) {
        maker_show_overlay();
        koelli_blit(const_cast<unsigned char *>(maker.picture));
    }
}

int run_from_moment(const show_options &options, int *flags) {
    show_when when{false, 0, 0};
    if (options.at_given) when = {options.at_by_position, options.at_position, options.at_ms};
    if (const char *why =
            show_start_at({open_audio, open_screen, flags}, when, mzx_device_platform(),
                          options.maker ? kMakerCheckpointSpacing : 0,
                          options.maker && options.at_given, &maker.at)) {
        process_message(why);
        SDL_Quit();
        return 1;
    }
    open_trace();
    maker_reset();
    maker.on = options.maker;
    show_io io{};
    io.ticks = show_clock_ticks;
    io.poll_keys = maker_poll_keys;
    io.present = maker_present;
    // The maker looks at the moment first: it starts paused there.
    if (maker.on && options.at_given) maker_key(kMakerKeyPause, maker.at.position);
    maker_land(io);
    while (!maker.quit) {
        if (maker.on && maker_current().paused) {
            int keys[kMaxKeysPerFrame];
            maker_poll_keys(nullptr, keys, kMaxKeysPerFrame);
            if (maker.queued == 0) SDL_Delay(5);
            maker_act(io);
            continue;
        }
        if (!show_step(io)) break;
        maker_act(io);
        if (maker.on) {
            const int32_t back = maker_loop_target(maker.position);
            if (back >= 0) maker_jump(io, {true, back, 0});
        }
    }
    if (const char *report = std::getenv("NITRATE_REPORT")) write_report(report);
    if (record.trace) std::fclose(record.trace);
    SDL_Quit();
    return 0;
}

} // namespace

int SDL_main(int argc, char **argv) {
    // The help before anything else (it needs no display), asked for in this system's way.
    if (help_asked(argc, argv)) return process_show_text(show_usage()) ? 0 : 1;
    show_options options;
    char bad[200];
    if (!show_parse_options(argc, argv, &options, bad, sizeof bad)) {
        process_message(bad);
        return 2;
    }
    int flags = options.display_flags;
    // Before anything else starts (the audio device would print its own complaints): without a
    // driver that can show the picture there is no show. The video subsystem stays up for
    // koelli_open.
    char no_screen[256];
    if (!koelli_find_screen(no_screen, sizeof no_screen)) {
        process_message(no_screen);
        SDL_Quit();
        return 1;
    }

    if (options.at_given || options.maker) return run_from_moment(options, &flags);

    // Without a picture there is no show: say why once, and leave nothing running.
    if (const char *why = show_start({open_audio, open_screen, &flags})) {
        process_message(why);
        SDL_Quit();
        return 1;
    }

    open_trace();

    show_io io{};
    io.ticks = sdl_ticks;
    io.poll_keys = sdl_poll_keys;
    io.present = sdl_present;
    show_run(io);

    if (const char *report = std::getenv("NITRATE_REPORT")) write_report(report);
    if (record.trace) std::fclose(record.trace);
    SDL_Quit();
    return 0;
}

// SDL 1.2 renames main to SDL_main on the platforms where its start-up code calls SDL_main;
// elsewhere this main calls it.
#ifndef main
int main(int argc, char **argv) {
    return SDL_main(argc, argv);
}
#endif
