// nitrate-capture: renders the show offline to video, frame-exact, faster than real time.
// See tools/capture/options.h for the command line and session.h for how the show is driven.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "demo/show.h"
#include "tools/capture/cues.h"
#include "tools/capture/keys.h"
#include "tools/capture/options.h"
#include "tools/capture/output.h"
#include "tools/capture/recorder.h"
#include "tools/capture/scale.h"
#include "tools/capture/session.h"
#include "tools/capture/sinks.h"
#include "tools/output/messages.h"
#include "tools/output/places.h"
#include "tools/output/writers.h"

#ifndef NITRATE_VERSION
#define NITRATE_VERSION "unknown"
#endif

namespace {

// The number of the signal that asked the capture to stop; 0 while none did.
volatile sig_atomic_t interrupted = 0;

constexpr const char *kProgram = "nitrate-capture";

int fail(const std::string &line) {
    tool_message(kProgram, line);
    return 1;
}

// The end of a run a signal asked to stop: its own line, 128 + the signal.
int interrupted_exit() {
    std::fprintf(stderr, "nitrate-capture: interrupted; the partial output was removed\n");
    return 128 + (interrupted != 0 ? static_cast<int>(interrupted) : SIGINT);
}

using steady = std::chrono::steady_clock;

// A one-line progress bar on a terminal, redrawn a few times a second.
struct progress_bar {
    bool on = false;
    int from = 0, to = kLastPosition + 1;
    steady::time_point started = steady::now(), drawn{};
    bool shown = false;

    static void update(void *ctx, int32_t position, uint32_t show_ms) {
        auto &p = *static_cast<progress_bar *>(ctx);
        const steady::time_point now = steady::now();
        if (!p.on || now - p.drawn < std::chrono::milliseconds(200)) return;
        p.drawn = now;
        const double wall = std::chrono::duration<double>(now - p.started).count();
        const double speed = wall > 0 ? show_ms / 1000.0 / wall : 0;
        double done = static_cast<double>(position - p.from) / (p.to - p.from);
        done = done < 0 ? 0 : done > 1 ? 1 : done;
        constexpr int kWidth = 30;
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < static_cast<int>(done * kWidth) ? '#' : '.';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\r[%s] position %4d  %s  %.1fx real time ", bar, position,
                     cue_time(show_ms).c_str(), speed);
        std::fflush(stderr);
        p.shown = true;
    }
    void clear() {
        if (shown) std::fprintf(stderr, "\r%*s\r", 79, "");
        shown = false;
    }
};

// Where the run writes: the user's names, and what to write now (staging names, streams).
struct planned_outputs {
    capture_paths paths;
    staged_outputs staged;
    std::string video, audio, cues, sheet;
    bool no_audio_note = false; // said once the outputs are placed
};

// Places every output before any work, each checked against the key file and the others:
// one line in *error when one cannot be written or would take another's file.
bool plan_outputs(const capture_options &options, planned_outputs *out, std::string *error) {
    capture_paths &paths = out->paths;
    paths = capture_output_paths(options);
    // Video into a stream (/dev/null, a FIFO, standard output): nothing beside it unless asked.
    if (options.format != capture_format::png_dir && output_is_stream(paths.video)) {
        if (options.cues_file.empty()) paths.cues.clear();
        if (options.audio_file.empty() && !paths.audio.empty()) {
            paths.audio.clear();
            out->no_audio_note = true;
        }
    }
    staged_outputs &s = out->staged;
    if (!options.keys_file.empty()) s.add_input(options.keys_file);
    const bool video = options.format == capture_format::png_dir
                           ? s.add_dir(paths.video, png_frame_name, &out->video, error)
                           : s.add_file(paths.video, &out->video, error, "video");
    return video &&
           (paths.audio.empty() || s.add_file(paths.audio, &out->audio, error, "WAV data")) &&
           (paths.cues.empty() || s.add_file(paths.cues, &out->cues, error, nullptr)) &&
           (options.contact_sheet.empty() ||
            s.add_file(options.contact_sheet, &out->sheet, error, "PNG data"));
}

// "-" is standard output, as for nitrate-mod: a stream, so the video into it gets no files
// beside it unless named. A folder of PNG frames cannot go there.
bool standard_output_names(capture_options *options, std::string *error) {
    if (options->out == "-" && options->format == capture_format::png_dir) {
        *error = "-: standard output takes one stream, not a folder of PNG frames; give "
                 "--format y4m or --format archive";
        return false;
    }
    for (std::string *name :
         {&options->out, &options->audio_file, &options->cues_file, &options->contact_sheet})
        if (*name == "-") *name = "/dev/stdout";
    return true;
}

// The cue sheet and the contact sheet, written once the stretch is complete.
bool write_sheets(const capture_options &options, const planned_outputs &out,
                  const std::vector<cue> &cues, std::string *error) {
    if (!out.cues.empty()) {
        const std::string text = cue_sheet_text(cues, options.fps);
        if (!write_whole_file(out.cues, out.paths.cues, text.data(), text.size(), error))
            return false;
    }
    if (out.sheet.empty()) return true;
    std::vector<uint8_t> pixels, png;
    int w = 0, h = 0;
    contact_sheet(cues, options.fps, &pixels, &w, &h);
    if (!png_encode_grey(pixels.data(), w, h, &png)) {
        *error = "cannot encode the contact sheet";
        return false;
    }
    return write_whole_file(out.sheet, options.contact_sheet, png.data(), png.size(), error);
}

// Runs the show into the planned outputs; the exit status.
int capture(const capture_options &options, const capture_geometry &geometry,
            session_settings &settings, planned_outputs &out) {
    std::string error;
    std::unique_ptr<output_sink> sink =
        open_output_sink(options, geometry, out.video, out.audio, out.paths.video,
                         out.paths.audio, &interrupted, &error);
    if (!sink) return fail(error);
    recorder_settings rs;
    rs.fps = options.fps;
    rs.from = options.from;
    rs.to = options.to;
    frame_recorder recorder(rs, sink.get());
    progress_bar bar;
    bar.on = !options.quiet && isatty(STDERR_FILENO);
    bar.from = options.from > 0 ? options.from : 0;
    bar.to = options.to > bar.from ? options.to : kLastPosition + 1;
    settings.from = options.from;
    settings.stop = &interrupted;
    settings.progress = progress_bar::update;
    settings.progress_ctx = &bar;

    const steady::time_point t0 = steady::now();
    const session_end end = capture_session_run(settings, &recorder, &error);
    const double wall = std::chrono::duration<double>(steady::now() - t0).count();
    bar.clear();
    if (end != session_end::finished) {
        sink->stop();
        out.staged.abandon();
        if (end == session_end::interrupted || interrupted) return interrupted_exit();
        return fail(!sink->error().empty() ? sink->error() : error);
    }
    const std::vector<cue> cues = recorder.cues();
    bool ok = sink->finish();
    if (!ok) error = sink->error();
    ok = ok && write_sheets(options, out, cues, &error);
    // A signal during the wait for the encoder or the sheets: nothing is put in place.
    if (interrupted) {
        sink->stop();
        out.staged.abandon();
        return interrupted_exit();
    }
    ok = ok && out.staged.commit(&error);
    if (!ok) {
        out.staged.abandon();
        return fail(error);
    }
    // Quiet unless on a terminal, like the progress bar.
    if (bar.on) {
        const int64_t frames = recorder.frames_written();
        const double seconds = static_cast<double>(frames) / options.fps;
        std::fprintf(stderr,
                     "nitrate-capture: %s: %lld frames (%.3f s at %d fps, %dx%d), %llu audio "
                     "frames, %zu cues, %.1fx real time\n",
                     printable_text(out.paths.video).c_str(), static_cast<long long>(frames),
                     seconds, options.fps, geometry.width, geometry.height,
                     static_cast<unsigned long long>(recorder.audio_written()), cues.size(),
                     wall > 0 ? seconds / wall : 0.0);
    }
    return 0;
}

// The whole run; its exit status.
int run(int argc, char **argv) {
    capture_options options;
    std::string error;
    if (!capture_parse_args(argc, argv, &options, &error))
        return fail(error + " (--help for usage)");
    if (options.help) {
        std::fputs(capture_usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("nitrate-capture %s\n", NITRATE_VERSION);
        return 0;
    }
    if (!standard_output_names(&options, &error)) return fail(error);
    capture_geometry geometry;
    if (!capture_plan(options.width, options.height, options.aspect, &geometry, &error))
        return fail(error);
    session_settings settings;
    if (!options.keys_file.empty() && !load_key_script(options.keys_file, &settings.keys, &error))
        return fail(error);
    if (options.fps == 60)
        std::fprintf(stderr,
                     "nitrate-capture: note: the show draws at most 25 pictures a "
                     "second, which judder at 60 frames a second (25 or 50 divide evenly)\n");

    output_signals_install(&interrupted);
    planned_outputs out;
    if (!plan_outputs(options, &out, &error)) {
        // Ctrl-C while opening a FIFO nobody reads yet is the user's stop, not a fault.
        if (interrupted) {
            out.staged.abandon();
            return interrupted_exit();
        }
        return fail(error);
    }
    // Only now: into a stream that is also standard error, it would have been refused.
    if (out.no_audio_note)
        tool_message(kProgram, "note: the video goes to a stream: no audio file is written "
                               "(--audio FILE writes one)");
    return capture(options, geometry, settings, out);
}

} // namespace

int main(int argc, char **argv) {
    return tool_main(kProgram, run, argc, argv);
}
