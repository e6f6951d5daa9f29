// nitrate-mod: facts about a tracker module, and a WAV render of it through the
// show's own player, mixer and audio callback path.
//
//   nitrate-mod info FILE.mod
//   nitrate-mod render FILE.mod OUT.wav [--loops N | --seconds S] [--volume V]
//   nitrate-mod render --embedded OUT.wav [...]
//
// Faults in the input or the output give one line on standard error naming the
// file and the fault, and exit status 1; a render never leaves a partial file.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/loader.h"
#include "tools/nitrate-mod/modrender.h"

#ifdef NITRATE_HAVE_EMBEDDED_MODULE
#include "data/catalogue.h"
#endif

#ifndef NITRATE_VERSION
#define NITRATE_VERSION "unknown"
#endif

namespace {

constexpr int kExitFault = 1; // bad input or output
constexpr int kExitUsage = 2; // bad command line
constexpr int kMaxMainVolume = 252;
constexpr int kMaxLoops = 1000;
constexpr int kTitleBytes = 20;
constexpr int kSampleHeaderOffset = 20;
constexpr int kSampleHeaderBytes = 30;
constexpr int kSampleNameBytes = 22;
constexpr int kSignatureOffset = 1080;
constexpr int64_t kWavHeaderBytes = 44;
constexpr int kBytesPerFrame = 4;
constexpr int kSampleHeaders = 31;
constexpr const char *kProgram = "nitrate-mod";

const char kUsage[] =
    "usage: nitrate-mod info FILE.mod\n"
    "       nitrate-mod render FILE.mod OUT.wav [--loops N | --seconds S] [--volume V]\n"
    "       nitrate-mod render --embedded OUT.wav [--loops N | --seconds S] [--volume V]\n"
    "       nitrate-mod --help | --version\n"
    "\n"
    "info     prints the module's title, signature, channels, song length, restart\n"
    "         position, patterns, every non-empty sample and the length of one pass.\n"
    "render   writes 44100 Hz 16-bit stereo WAV through the show's player, mixer and\n"
    "         audio callback (2048-frame buffers): the bytes the show hands the sound card.\n"
    "         OUT.wav '-' writes to standard output.\n"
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

// The partial output file, removed on every failure and on a fatal signal.
char partial_path[4096] = "";

void remove_partial() {
    if (partial_path[0] != '\0') unlink(partial_path);
    partial_path[0] = '\0';
}

extern "C" void on_fatal_signal(int signo) {
    if (partial_path[0] != '\0') unlink(partial_path); // async-signal-safe
    signal(signo, SIG_DFL);
    raise(signo);
}

int usage_error(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, message.c_str(),
                 "Try 'nitrate-mod --help' for more information.\n");
    return kExitUsage;
}

int fault(const std::string &file, const std::string &message) {
    remove_partial();
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), message.c_str());
    return kExitFault;
}

// The loader's messages start with its own name; the file name says enough here.
std::string loader_fault() {
    std::string text = pt_errorstr != nullptr ? pt_errorstr : "cannot load";
    const std::string prefix = "pt_takemod error: ";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return "not a playable module: " + text;
}

// Reads a whole regular file. On failure returns false with `why` set.
bool read_file(const std::string &path, std::vector<unsigned char> &bytes, std::string &why) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        why = errno == EACCES ? std::string("cannot read: ") + std::strerror(errno)
                              : std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "is a directory, not a module file";
        close(fd);
        return false;
    }
    bytes.clear();
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    unsigned char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = std::string("read error: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    if (bytes.empty()) {
        why = "empty file, not a module";
        return false;
    }
    return true;
}

std::string text_field(const unsigned char *bytes, int length) {
    std::string text;
    for (int i = 0; i < length && bytes[i] != 0; ++i)
        text += (bytes[i] >= 32 && bytes[i] < 127) ? static_cast<char>(bytes[i]) : '.';
    return text;
}

std::string duration_text(int64_t frames) {
    const int64_t ms = frames * 1000 / kModRate;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

int finetune_value(int nibble) {
    return nibble < 8 ? nibble : nibble - 16;
}

int run_info(const std::string &path) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!read_file(path, bytes, why)) return fault(path, why);
    if (!modrender_load(bytes.data(), bytes.size())) return fault(path, loader_fault());
    const size_t missing = pt_missing_bytes;

    std::printf("file:        %s\n", path.c_str());
    std::printf("title:       %s\n", text_field(bytes.data(), kTitleBytes).c_str());
    std::printf("signature:   %s\n", text_field(bytes.data() + kSignatureOffset, 4).c_str());
    std::printf("channels:    %d\n", pt_channels);
    std::printf("song length: %d\n", pt_songlen);
    std::printf("restart:     %d\n", pt_repstart);
    std::printf("patterns:    %d\n", pt_lastpattern + 1);
    std::printf("samples:\n");
    std::printf(
        "   # name                     length  loop start  loop length  volume  finetune\n");
    for (int s = 1; s <= kSampleHeaders; ++s) {
        if (pt_slen[s] <= 0) continue;
        const unsigned char *header =
            bytes.data() + kSampleHeaderOffset + (s - 1) * kSampleHeaderBytes;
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

struct render_options {
    std::string input; // path, or empty with embedded
    bool embedded = false;
    std::string output;
    int loops = 1;
    bool loops_given = false;
    double seconds = -1.0;
    int volume = kModStartMainVolume;
};

struct sink_state {
    int fd;
    bool progress_bar;
    int last_percent;
};

bool write_all(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int write_frames(void *ctx, const int16_t *frames, int count) {
    sink_state *state = static_cast<sink_state *>(ctx);
    const size_t values = static_cast<size_t>(count) * 2;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // WAV is little-endian, like this host: the samples go out as they are.
    return write_all(state->fd, frames, values * 2) ? 1 : 0;
#else
    static std::vector<unsigned char> bytes;
    bytes.resize(values * 2);
    for (size_t i = 0; i < values; ++i) {
        const uint16_t v = static_cast<uint16_t>(frames[i]);
        bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    return write_all(state->fd, bytes.data(), bytes.size()) ? 1 : 0;
#endif
}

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

void put_u32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_u16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void wav_header(unsigned char *h, uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);                        // fmt chunk size
    put_u16(h + 20, 1);                         // PCM
    put_u16(h + 22, 2);                         // stereo
    put_u32(h + 24, kModRate);                  // frames per second
    put_u32(h + 28, kModRate * kBytesPerFrame); // bytes per second
    put_u16(h + 32, kBytesPerFrame);            // block align
    put_u16(h + 34, 16);                        // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
}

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

    const bool to_stdout = opt.output == "-";
    if (to_stdout && isatty(STDOUT_FILENO))
        return fault("-", "standard output is a terminal; refusing to write WAV data there");
    if (!to_stdout) {
        struct stat st;
        if (stat(opt.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return fault(opt.output, "is a directory; cannot write the WAV file there");
    }

    // Length first: whole passes, or the seconds asked for.
    if (!modrender_load(bytes.data(), bytes.size())) return fault(in_name, loader_fault());
    const size_t missing = pt_missing_bytes;
    int64_t frames = 0;
    if (opt.seconds >= 0.0) {
        frames = static_cast<int64_t>(std::llround(opt.seconds * kModRate));
    } else {
        frames = modrender_measure(opt.loops).frames;
    }
    const int64_t data_bytes = frames * kBytesPerFrame;
    if (data_bytes + kWavHeaderBytes - 8 > 0xFFFFFFFFLL)
        return fault(opt.output, "the render would exceed the 4 GiB limit of a WAV file");
    if (missing != 0)
        std::fprintf(stderr,
                     "%s: %s: warning: sample data is cut short, %zu bytes missing; they play "
                     "as silence\n",
                     kProgram, in_name.c_str(), missing);

    // The output: standard output, or a temporary file beside OUT renamed into
    // place once complete.
    int fd = STDOUT_FILENO;
    std::string temp_path;
    if (!to_stdout) {
        temp_path = opt.output + ".partial-XXXXXX";
        if (temp_path.size() >= sizeof partial_path) return fault(opt.output, "file name too long");
        std::vector<char> name(temp_path.begin(), temp_path.end());
        name.push_back('\0');
        fd = mkstemp(name.data());
        if (fd < 0) return fault(opt.output, std::string("cannot write: ") + std::strerror(errno));
        temp_path.assign(name.data());
        std::strcpy(partial_path, temp_path.c_str());
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }

    unsigned char header[kWavHeaderBytes];
    wav_header(header, static_cast<uint32_t>(data_bytes));
    sink_state state{fd, isatty(STDERR_FILENO) != 0, -1};
    bool ok = write_all(fd, header, sizeof header);
    if (ok) {
        if (!modrender_load(bytes.data(), bytes.size())) {
            if (!to_stdout) close(fd);
            return fault(in_name, loader_fault());
        }
        ok = modrender_render(frames, opt.volume, write_frames, &state, show_progress) != 0;
    }
    const int write_errno = errno;
    if (to_stdout) {
        if (!ok) return fault("-", std::string("write error: ") + std::strerror(write_errno));
        return 0;
    }
    if (close(fd) != 0 && ok) ok = false;
    if (!ok) return fault(opt.output, std::string("write error: ") + std::strerror(write_errno));
    if (std::rename(temp_path.c_str(), opt.output.c_str()) != 0)
        return fault(opt.output, std::string("cannot write: ") + std::strerror(errno));
    partial_path[0] = '\0';
    return 0;
}

bool parse_int(const char *text, long lo, long hi, int &value) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

bool parse_seconds(const char *text, double &value) {
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 0.0) || v > 86400.0) return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string &a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("nitrate-mod %s\n", NITRATE_VERSION);
            return 0;
        }
    }
    if (args.empty()) return usage_error("missing command (info or render)");

    const std::string command = args[0];
    if (command == "info") {
        if (args.size() != 2) return usage_error("info takes exactly one module file");
        return run_info(args[1]);
    }
    if (command != "render") return usage_error("unknown command '" + command + "'");

    render_options opt;
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--embedded") {
            opt.embedded = true;
        } else if (a == "--loops") {
            if (!has_value || !parse_int(args[++i].c_str(), 1, kMaxLoops, opt.loops))
                return usage_error("--loops needs a whole number from 1 to 1000");
            opt.loops_given = true;
        } else if (a == "--seconds") {
            if (!has_value || !parse_seconds(args[++i].c_str(), opt.seconds))
                return usage_error("--seconds needs a number of seconds from 0 to 86400");
        } else if (a == "--volume") {
            if (!has_value || !parse_int(args[++i].c_str(), 0, kMaxMainVolume, opt.volume))
                return usage_error("--volume needs a whole number from 0 to 252");
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (opt.loops_given && opt.seconds >= 0.0)
        return usage_error("--loops and --seconds exclude each other");
    const size_t wanted = opt.embedded ? 1 : 2;
    if (positional.size() != wanted)
        return usage_error(opt.embedded ? "render --embedded takes one output file"
                                        : "render takes a module file and an output file");
    if (!opt.embedded) opt.input = positional[0];
    opt.output = positional.back();

    std::signal(SIGINT, on_fatal_signal);
    std::signal(SIGTERM, on_fatal_signal);
    std::signal(SIGHUP, on_fatal_signal);
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe shows as a write error
    return run_render(opt);
}
