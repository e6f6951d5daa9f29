// nitrate-mod: facts about a tracker module, and a WAV render of it through the
// show's own player, mixer and audio callback path.
//
//   nitrate-mod info FILE.mod
//   nitrate-mod render FILE.mod OUT.wav [--loops N | --seconds S] [--volume V]
//   nitrate-mod render --embedded OUT.wav [...]
//
// Faults in the input or the output give one line on standard error naming the
// file and the fault, and exit status 1; a render never leaves a partial file.
// The output goes through tools/output, placed and checked against the module
// before any work: a regular file (or a symlink's target) is written beside its
// place and renamed into it when complete; a device, a FIFO or standard output
// is written as the stream it is.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "player/loader.h"
#include "tools/args/args.h"
#include "tools/nitrate-mod/modrender.h"
#include "tools/output/inputs.h"
#include "tools/output/messages.h"
#include "tools/output/places.h"
#include "tools/output/writers.h"

#ifdef NITRATE_HAVE_EMBEDDED_MODULE
#include "data/catalogue.h"
#endif

#ifndef NITRATE_VERSION
// Stands in for the version that --version prints when the build does not define NITRATE_VERSION.
#define NITRATE_VERSION "unknown"
#endif

namespace {

constexpr int kExitFault = 1; // bad input or output
constexpr int kExitUsage = 2; // bad command line
// Upper bound for --volume; parse_int rejects anything outside 0..kMaxMainVolume, and
// option_message names the same range.
constexpr int kMaxMainVolume = 252;
// Upper bound for --loops, checked by parse_int with a lower bound of 1.
constexpr int kMaxLoops = 1000;
// Byte offsets and sizes into the raw module that run_info reads directly: the title is the first
// 20 bytes, and the 31 sample headers of 30 bytes follow it, each opening with a 22-byte name;
// sample 3's header starts at 20 + 2 × 30 = 80. The signature is the 4 bytes at 1080.
constexpr int kTitleBytes = 20;
constexpr int kSampleHeaderOffset = 20;
constexpr int kSampleHeaderBytes = 30;
constexpr int kSampleNameBytes = 22;
constexpr int kSignatureOffset = 1080;
constexpr int kSampleHeaders = 31;
constexpr const char *kProgram = "nitrate-mod";

// Printed to standard output by --help (and /? on Windows); the lines differ by platform because
// output handling and the help switch differ there.
const char kUsage[] =
    "usage: nitrate-mod info FILE.mod\n"
    "       nitrate-mod render FILE.mod OUT.wav [--loops N | --seconds S] [--volume V]\n"
    "       nitrate-mod render --embedded OUT.wav [--loops N | --seconds S] [--volume V]\n"
#ifdef _WIN32
    "       nitrate-mod --help | /? | --version\n"
#else
    "       nitrate-mod --help | --version\n"
#endif
    "\n"
    "info     prints the module's title, signature, channels, song length, restart\n"
    "         position, patterns, every non-empty sample and the length of one pass.\n"
    "render   writes 44100 Hz 16-bit stereo WAV through the show's player, mixer and\n"
    "         audio callback (2048-frame buffers): the bytes the show hands the sound card.\n"
#ifdef _WIN32
    "         OUT.wav '-' writes to standard output when it is redirected (never to the\n"
    "         console): nitrate-mod render --embedded - > song.wav. A file appears when\n"
    "         complete. OUT.wav is never the module by any name, nor a read-only file:\n"
    "         both are refused. Any file name Windows allows may be given.\n"
#else
    "         OUT.wav '-' writes to standard output; a device, a FIFO or /dev/stdout is\n"
    "         written as the stream it is (never to a terminal), a symlink through to its\n"
    "         target; a file appears when complete and keeps its mode. OUT.wav is never\n"
    "         the module by any name, nor a read-only file: both are refused.\n"
#endif
    "         Where the 16-bit mix wraps around (clicks, kept in the file as the sound\n"
    "         card gets them), a warning names the --volume that avoids it.\n"
    "\n"
    "FILE.mod must be a regular file of at most 5112830 bytes, the largest module.\n"
    "\n"
    "A pass of the song ends where it would go back to a row already played, other than\n"
    "through a pattern loop (E6x): the wrap after the last position, a backward position\n"
    "jump, or a speed of 0 (the song stands still; no pass follows it).\n"
    "\n"
    "  --embedded   render the show's built-in module\n"
    "  --loops N    render N passes (default 1)\n"
    "  --seconds S  render exactly S seconds instead, however the song runs\n"
    "  --volume V   main volume 0..252 (default 64, as the show; 63 is unity)\n"
    "\n"
    "Exit status: 0 done, 1 bad input or output, 2 bad command line.\n";
// Fails the build if kModMaxFileBytes changes without the number written in kUsage being changed
// with it.
static_assert(kModMaxFileBytes == 5112830, "the usage text names the largest module");

// Returns the usage exit status, so callers can write `return usage_error(...)` in one step.
int usage_error(const std::string &message) {
    tool_message(kProgram, message);
    std::fputs("Try 'nitrate-mod --help' for more information.\n", stderr);
    return kExitUsage;
}

// Every input or output fault goes out as one line naming the file first, then returns status 1.
int fault(const std::string &file, const std::string &message) {
    tool_message(kProgram, file + ": " + message);
    return kExitFault;
}

// A message of the output layer already starts with the file's name.
int output_fault(const std::string &line) {
    tool_message(kProgram, line);
    return kExitFault;
}

// The loader's messages start with its own name; the file name says enough here.
std::string loader_fault() {
    // pt_errorstr may be null when the loader left no message; a generic reason is used then.
    std::string text = pt_errorstr != nullptr ? pt_errorstr : "cannot load";
    const std::string prefix = "pt_takemod error: ";
    // The prefix is removed only when the message starts with it; other messages are kept whole.
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return "not a playable module: " + text;
}

// Reads a whole module file: a regular file no longer than the largest module.
bool read_file(const std::string &path, std::vector<unsigned char> &bytes, std::string &why) {
    // The size limit and the regular-file rule are enforced by read_input_file; an empty file
    // passes that check and is refused here with its own reason.
    if (!read_input_file(path, kModMaxFileBytes, "module file", "any module can have", &bytes,
                         &why))
        return false;
    if (bytes.empty()) {
        why = "empty file, not a module";
        return false;
    }
    return true;
}

// Stops at the first NUL or after `length` bytes, whichever comes first, and shows each byte
// outside printable ASCII as '.': the bytes 'A','B',0x01,'C',0 give "AB.C".
std::string text_field(const unsigned char *bytes, int length) {
    std::string text;
    for (int i = 0; i < length && bytes[i] != 0; ++i)
        text += (bytes[i] >= 32 && bytes[i] < 127) ? static_cast<char>(bytes[i]) : '.';
    return text;
}

// Formats a frame count as minutes:seconds.milliseconds, truncating to whole milliseconds; minutes
// are not wrapped into hours, so 100 hours prints as 6000:00.000. For frames = 2.5 × kModRate, ms
// = 2500 and the text is 0:02.500.
std::string duration_text(int64_t frames) {
    const int64_t ms = frames * 1000 / kModRate;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

// Reads the finetune nibble as a signed 4-bit value: 0..7 stay as they are, 8..15 become -8..-1
// (15 gives -1).
int finetune_value(int nibble) {
    return nibble < 8 ? nibble : nibble - 16;
}

int run_info(const std::string &path) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!read_file(path, bytes, why)) return fault(path, why);
    // A successful load fills the pt_* globals that the lines below print.
    if (!modrender_load(bytes.data(), bytes.size())) return fault(path, loader_fault());
    // Taken right after the load, before modrender_measure runs.
    const size_t missing = pt_missing_bytes;

    std::printf("file:        %s\n", printable_text(path).c_str());
    std::printf("title:       %s\n", text_field(bytes.data(), kTitleBytes).c_str());
    std::printf("signature:   %s\n", text_field(bytes.data() + kSignatureOffset, 4).c_str());
    std::printf("channels:    %d\n", pt_channels);
    std::printf("song length: %d\n", pt_songlen);
    std::printf("restart:     %d\n", pt_repstart);
    std::printf("patterns:    %d\n", pt_lastpattern + 1);
    std::printf("samples:\n");
    std::printf(
        "   # name                     length  loop start  loop length  volume  finetune\n");
    // Sample numbers run from 1, matching how the pt_* arrays are indexed here; samples of length
    // zero or less are not listed.
    for (int s = 1; s <= kSampleHeaders; ++s) {
        if (pt_slen[s] <= 0) continue;
        const unsigned char *header =
            bytes.data() + kSampleHeaderOffset + (s - 1) * kSampleHeaderBytes;
        // A loop end of 2 or less is shown as no loop, with dashes in both loop columns.
        const bool looped = pt_loope[s] > 2;
        char loop[48];
        if (looped)
            std::snprintf(loop, sizeof loop, "%10d  %11d", pt_loops[s], pt_loope[s]);
        else
            std::snprintf(loop, sizeof loop, "%10s  %11s", "-", "-");
        std::printf("  %2d %-22s %8d  %s  %6d  %8d\n", s,
                    text_field(header, kSampleNameBytes).c_str(), pt_slen[s], loop, pt_svol[s],
                    finetune_value(pt_finetune[s]));
    }
    // Measures one pass; span.end tells which way the pass ended, and only the regular end names
    // the position and row that would be played again.
    const song_span span = modrender_measure(1);
    const char *how = span.end == pass_end::speed_zero
                          ? "the speed becomes 0 and the song stands still"
                      : span.end == pass_end::length_cap ? "measuring stopped at 100 hours"
                                                         : nullptr;
    if (how != nullptr)
        std::printf("duration:    %s (one pass; %s)\n", duration_text(span.frames).c_str(), how);
    else
        std::printf("duration:    %s (one pass; then position %d, row %d again)\n",
                    duration_text(span.frames).c_str(), span.end_songpos, span.end_row);
    std::printf("missing:     %zu bytes of sample data%s\n", missing,
                missing != 0 ? " (the file is cut short; they play as silence)" : "");
    return 0;
}

// Command-line settings for render. seconds stays -1 unless --seconds is given; loops_given exists
// because loops always holds a value (default 1), and run needs to know whether --loops was typed
// in order to refuse it together with --seconds.
struct render_options {
    std::string input; // path, or empty with embedded
    bool embedded = false;
    std::string output;
    int loops = 1;
    bool loops_given = false;
    double seconds = -1.0;
    int volume = kModStartMainVolume;
};

// Context shared by write_frames and show_progress through their void* argument. last_percent
// starts at -1 so that the first progress call always draws the bar.
struct sink_state {
    wav_writer *wav;
    bool progress_bar;
    int last_percent;
};

// Turns the writer's success into the 1 or 0 that the frame callback returns.
int write_frames(void *ctx, const int16_t *frames, int count) {
    sink_state *state = static_cast<sink_state *>(ctx);
    return state->wav->write(frames, static_cast<size_t>(count)) ? 1 : 0;
}

// Draws only when standard error is a terminal, and redraws only when the whole percentage
// changes. For done 3 of total 8, percent is 37 and 37 × 40 / 100 = 14 of the 40 cells are '#'.
// '\r' redraws over the same line; a newline ends it once done reaches total.
void show_progress(void *ctx, int64_t done, int64_t total) {
    sink_state *state = static_cast<sink_state *>(ctx);
    if (!state->progress_bar || total <= 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == state->last_percent) return;
    state->last_percent = percent;
    constexpr int kBarWidth = 40;
    char bar[kBarWidth + 1];
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    if (done >= total) std::fprintf(stderr, "\n");
}

// The length of the render: whole passes, or the seconds asked for; says what the module
// lacks. False (with the line said) when the module does not load or the WAV would be too long.
bool render_length(const render_options &opt, const std::vector<unsigned char> &bytes,
                   const std::string &in_name, int64_t *frames) {
    // Loads the module so that pt_missing_bytes and modrender_measure refer to this module.
    if (!modrender_load(bytes.data(), bytes.size())) {
        fault(in_name, loader_fault());
        return false;
    }
    const size_t missing = pt_missing_bytes;
    song_span span;
    // Seconds are rounded to the nearest frame, with no regard to where passes end.
    if (opt.seconds >= 0.0) {
        *frames = static_cast<int64_t>(std::llround(opt.seconds * kModRate));
    } else {
        span = modrender_measure(opt.loops);
        *frames = span.frames;
    }
    // Checked before the WAV is opened, so a render that is too long is refused without writing
    // anything.
    if (static_cast<uint64_t>(*frames) * kWavBytesPerFrame > kWavMaxDataBytes) {
        fault(opt.output, "the render would exceed the 4 GiB limit of a WAV file");
        return false;
    }
    if (missing != 0)
        tool_message(kProgram, in_name + ": warning: sample data is cut short, " +
                                   std::to_string(missing) +
                                   " bytes missing; they play as silence");
    // Only with passes asked: fewer passes than requested is reported as the song stopping at
    // speed 0.
    if (opt.seconds < 0.0 && span.passes < opt.loops)
        tool_message(kProgram, in_name + ": note: rendered " + std::to_string(span.passes) +
                                   " of the " + std::to_string(opt.loops) +
                                   " passes asked: the speed becomes 0 and the song stands "
                                   "still");
    return true;
}

// Order: read the input, place the output, work out the length, open the WAV, load again, render,
// close, commit, and only then warn about wraps, so the warning follows a finished file.
int run_render(const render_options &opt) {
    const std::string in_name = opt.embedded ? std::string("(embedded module)") : opt.input;
    std::vector<unsigned char> bytes;
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
    if (opt.embedded) bytes.assign(formula3, formula3 + kModuleSize);
#else
    if (opt.embedded)
        return fault(in_name, "this build has no embedded module (data/assets/formula3.mod "
                              "was missing when it was configured)");
#endif
    std::string why;
    if (!opt.embedded && !read_file(opt.input, bytes, why)) return fault(opt.input, why);

    // The output, before any work: checked against the input, and staged (a file renamed
    // into place once complete) or opened (standard output, a device, a FIFO).
    staged_outputs staged;
    // Registers the module so the output can be checked not to be the module under another name;
    // the embedded module has no file to check against.
    if (!opt.embedded) staged.add_input(opt.input);
    std::string write_path, error;
    // "-" selects standard output; any other name is placed as a file through staged_outputs.
    const bool placed = opt.output == "-"
                            ? staged.add_standard_output(&write_path, &error, "WAV data")
                            : staged.add_file(opt.output, &write_path, &error, "WAV data");
    if (!placed) return output_fault(error);

    int64_t frames = 0;
    if (!render_length(opt, bytes, in_name, &frames)) return kExitFault;
    wav_writer wav;
    // The writer is given the total frame count from render_length before any audio is rendered.
    if (!wav.open(write_path, opt.output, static_cast<uint64_t>(frames)))
        return output_fault(wav.error());

    sink_state state{&wav, isatty(STDERR_FILENO) != 0, -1};
    // Loaded afresh, after render_length has already loaded and measured it, before the actual
    // render.
    if (!modrender_load(bytes.data(), bytes.size())) return fault(in_name, loader_fault());
    mix_wraps wraps;
    modrender_render(frames, opt.volume, write_frames, &state, show_progress, &wraps);
    if (!wav.close()) return output_fault(wav.error());
    // Commit comes after a successful close; an earlier return skips it.
    if (!staged.commit(&error)) return output_fault(error);
    // The wraps stay in the file (it is what the sound card would get), but
    // they click: say how often, and which volume would avoid them.
    if (wraps.samples != 0) {
        // Only worked out when the render wrapped, using the same module bytes, frame count and
        // volume as the render.
        const int quiet =
            modrender_volume_without_wraps(bytes.data(), bytes.size(), frames, opt.volume, wraps);
        tool_message(kProgram, in_name +
                                   ": warning: the mix passed the 16-bit range and "
                                   "wrapped around in " +
                                   std::to_string(wraps.samples) + " samples (clicks); --volume " +
                                   std::to_string(quiet) + " renders without wrapping");
    }
    return 0;
}

// Takes the whole text as one number from 0 to 86400: "1.5" passes, while "1.5s", "", "-1" and
// "nan" fail (NaN fails !(v >= 0.0)), and so does a value strtod flags with errno.
bool parse_seconds(const char *text, double &value) {
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 0.0) || v > 86400.0) return false;
    value = v;
    return true;
}

// Long-only option ids start at 256 so they can never equal the short option 'h' that getopt_long
// also returns.
enum option_id { kOptEmbedded = 256, kOptLoops, kOptSeconds, kOptVolume, kOptVersion };

// Gives the same message whether an option's value is bad or missing, since the ':' case passes
// optopt here as well.
const char *option_message(int id) {
    switch (id) {
    case kOptLoops:
        return "--loops needs a whole number from 1 to 1000";
    case kOptSeconds:
        return "--seconds needs a number of seconds from 0 to 86400";
    case kOptVolume:
        return "--volume needs a whole number from 0 to 252";
    }
    return "bad option";
}

// Reads the options, which may come anywhere among the command and its files,
// into `opt`; -1 to go on, else the exit status (after --help, --version or a
// usage error).
int read_options(int argc, char **argv, render_options &opt, bool &any_option) {
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kOptVersion},
        {"embedded", no_argument, nullptr, kOptEmbedded},
        {"loops", required_argument, nullptr, kOptLoops},
        {"seconds", required_argument, nullptr, kOptSeconds},
        {"volume", required_argument, nullptr, kOptVolume},
        {nullptr, 0, nullptr, 0},
    };
    // With opterr at 0 and the leading ':' in ":h", getopt_long prints nothing itself and returns
    // ':' for a missing argument, which lets the cases below word every message.
    opterr = 0; // the messages below are ours
#ifdef _WIN32
    // Windows' own way to ask a program for its help.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/?") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
#endif
    int id;
    while ((id = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
        switch (id) {
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case kOptVersion:
            std::printf("nitrate-mod %s\n", NITRATE_VERSION);
            return 0;
        case kOptEmbedded:
            opt.embedded = true;
            break;
        case kOptLoops:
            // A bad --loops value ends option reading with the usage status, without touching
            // opt.loops_given.
            if (!parse_int(optarg, 1, kMaxLoops, &opt.loops))
                return usage_error(option_message(id));
            opt.loops_given = true;
            break;
        case kOptSeconds:
            if (!parse_seconds(optarg, opt.seconds)) return usage_error(option_message(id));
            break;
        case kOptVolume:
            if (!parse_int(optarg, 0, kMaxMainVolume, &opt.volume))
                return usage_error(option_message(id));
            break;
        case ':':
            return usage_error(option_message(optopt));
        // An unknown short option is named from optopt, an unknown long option from its argument
        // text; everything from '=' onwards is cut, so "--lop=3" is reported as '--lop'.
        default: {
            const std::string arg = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                                : std::string(argv[optind - 1]);
            return usage_error("unknown option '" + arg.substr(0, arg.find('=')) + "'");
        }
        }
        // Set after every recognised option; info uses it to refuse any option at all.
        any_option = true;
    }
    return -1;
}

// The whole run; its exit status.
int run(int argc, char **argv) {
    render_options opt;
    bool any_option = false;
    const int status = read_options(argc, argv, opt, any_option);
    if (status >= 0) return status;
    // The words getopt_long did not take as options: the command, then its files.
    const std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty()) return usage_error("missing command (info or render)");

    const std::string command = args[0];
    if (command == "info") {
        // info accepts none of the options, not even --embedded.
        if (args.size() != 2 || any_option)
            return usage_error("info takes exactly one module file");
        return run_info(args[1]);
    }
    if (command != "render") return usage_error("unknown command '" + command + "'");

    // Both flags are checked only for render, so the conflict is reported after the command has
    // been recognised.
    if (opt.loops_given && opt.seconds >= 0.0)
        return usage_error("--loops and --seconds exclude each other");
    // The count includes the command word itself: render plus an output, or render plus a module
    // and an output.
    const size_t wanted = opt.embedded ? 2 : 3;
    if (args.size() != wanted)
        return usage_error(opt.embedded ? "render --embedded takes one output file"
                                        : "render takes a module file and an output file");
    if (!opt.embedded) opt.input = args[1];
    // The output is always the last word, in both forms of render.
    opt.output = args.back();

    // A fatal signal removes the staging file; SIGXFSZ and SIGPIPE become write errors.
    output_signals_install(nullptr);
    return run_render(opt);
}

} // namespace

int main(int argc, char **argv) {
    output_console_utf8();
    return tool_main(kProgram, run, argc, argv);
}
