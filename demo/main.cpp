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
#include "demo/loop.h"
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
constexpr char kHelp[] =
    "nitrate, a realtime audiovisual demo\n"
    "\n"
    "usage: nitrate [-w]\n"
    "  -w      in a 320x200 window (the name nitratew opens one too)\n"
    "  --help  this text\n"
    "Without -w the show fills the screen at the desktop's resolution.\n"
    "\n"
    "Keys: Escape ends the show (it ends by itself when the music is over);\n"
    "Return restarts the clip, Space plays it backwards, Up and Down change its\n"
    "speed, F1 to F4 feedback, blur, blocks and the film strip.\n";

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

} // namespace

int SDL_main(int argc, char **argv) {
    if (help_asked(argc, argv)) {
        process_show_text(kHelp);
        return 0;
    }
    int flags = show_display_flags(argc, argv);
    // Before anything else starts (the audio device would print its own complaints): without a
    // driver that can show the picture there is no show. The video subsystem stays up for
    // koelli_open.
    char no_screen[256];
    if (!koelli_find_screen(no_screen, sizeof no_screen)) {
        process_message(no_screen);
        SDL_Quit();
        return 1;
    }

    // Without a picture there is no show: say why once, and leave nothing running.
    if (const char *why = show_start({open_audio, open_screen, &flags})) {
        process_message(why);
        SDL_Quit();
        return 1;
    }

    if (const char *trace = std::getenv("NITRATE_TRACE")) {
        record.trace = std::fopen(trace, "wb");
        if (!record.trace) say("cannot write the trace %s", trace);
    }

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
