/*
 * Reads the show program's command line into show_options. show_parse_options first checks whether
 * any new option appears at all; if none does, the whole line goes to show_display_flags
 * unchanged. Otherwise the window comes from the program's name alone, and every argument must be
 * a listed option. The moment of --at goes through show_parse_when, which reads a music position
 * or a song time depending on whether the text holds a colon.
 */
#include "demo/options.h"

#include <cstdio>
#include <cstring>

#include "demo/show.h"

namespace {

const char kUsage[] =
    "usage: nitrate [-w] [--at WHEN] [--maker]\n"
    "       nitrate --help\n"
    "\n"
    "Plays the show on the full screen, or in a window with -w (or when the program's name\n"
    "ends in w). Escape ends it.\n"
    "\n"
    "  --at WHEN   start at a moment, with the very picture and sound the show has there when\n"
    "              played from the start. WHEN is a music position, song position x 100 + row\n"
    "              (1740), or a time of the song, M:SS.s (2:15.4)\n"
    "  --maker     the maker's mode: the keys below, and an overlay that tells where the show\n"
    "              is (position, time, the timeline rows in force, the frame's work)\n"
    "  -w          a window instead of the full screen\n"
    "  --help      this text\n"
    "\n"
    "The maker's keys (the show's own keys keep their meaning):\n"
    "  P, Pause          pause / resume        .                 one picture forward\n"
    "  Left, Right       a row back / forward  PageUp, PageDown  a pattern back / forward\n"
    "  [, ]              a timeline part       comma, /          the previous / next cue\n"
    "  Home              the song's start      I, O              mark in / out\n"
    "  L                 loop the marked stretch                 Tab  overlay on / off\n"
    "Every jump lands on the exact picture and sound of its moment.\n";

bool is(const char *arg, const char *name) {
    return std::strcmp(arg, name) == 0;
}

// Digits only, at most `max` of them (no sign, no space); the value in *v.
bool digits(const char *s, size_t n, size_t max, uint32_t *v) {
    // Empty and over-long runs are refused, and with at most five digits the value stays at or
    // below 99999, so the uint32_t cannot overflow.
    if (n == 0 || n > max) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + static_cast<uint32_t>(s[i] - '0');
    }
    *v = value;
    return true;
}

} // namespace

const char *show_usage() {
    return kUsage;
}

bool show_parse_when(const char *text, bool *by_position, int32_t *position, uint32_t *ms) {
    if (text == nullptr) return false;
    const size_t n = std::strlen(text);
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr) {
        uint32_t v = 0;
        // The last two digits are the row: 1740 gives row 40 and passes, while 1764 gives row 64
        // and fails.
        if (!digits(text, n, 5, &v) || v % 100 > 63) return false;
        *by_position = true;
        *position = static_cast<int32_t>(v);
        return true;
    }
    uint32_t minutes = 0, seconds = 0, fraction = 0;
    const char *sec = colon + 1;
    const char *dot = std::strchr(sec, '.');
    // Without a dot the seconds run to the end of the text, so "2:15" reads as 2 minutes 15
    // seconds.
    const size_t sec_len = dot != nullptr ? static_cast<size_t>(dot - sec) : std::strlen(sec);
    if (!digits(text, static_cast<size_t>(colon - text), 3, &minutes) ||
        !digits(sec, sec_len, 2, &seconds) || seconds > 59)
        return false;
    uint32_t scale = 1000;
    if (dot != nullptr) {
        const size_t frac_len = std::strlen(dot + 1);
        if (!digits(dot + 1, frac_len, 3, &fraction)) return false;
        // Each decimal divides the scale by ten, so the fraction is read in its own digits: ".4"
        // gives 4 x 100 = 400 ms and ".45" gives 45 x 10 = 450 ms; "2:15.4" gives
        // (2*60+15)*1000+400 = 135400.
        for (size_t i = 0; i < frac_len; ++i) scale /= 10;
    }
    *by_position = false;
    *ms = (minutes * 60 + seconds) * 1000 + fraction * scale;
    return true;
}

bool show_parse_options(int argc, const char *const *argv, show_options *out, char *error,
                        size_t size) {
    *out = show_options{};
    bool any_new = false;
    // Only these four spellings count, and -w is not among them, so "nitrate -w" keeps the old
    // reading.
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && (is(argv[i], "--at") || std::strncmp(argv[i], "--at=", 5) == 0 ||
                                   is(argv[i], "--maker") || is(argv[i], "--help")))
            any_new = true;
    if (!any_new) { // the command line of old
        out->display_flags = show_display_flags(argc, argv);
        return true;
    }
    // The program's name still decides the window; so does -w anywhere.
    out->display_flags = show_display_flags(argc > 0 ? 1 : 0, argv);
    for (int i = 1; i < argc; ++i) {
        // A null argument becomes empty, so it is reported as an unknown option.
        const char *a = argv[i] != nullptr ? argv[i] : "";
        const char *when = nullptr;
        if (is(a, "--help")) {
            out->help = true;
        } else if (is(a, "--maker")) {
            out->maker = true;
        } else if (is(a, "-w")) {
            out->display_flags = 2;
        } else if (is(a, "--at") || std::strncmp(a, "--at=", 5) == 0) {
            if (is(a, "--at")) {
                // A trailing --at has no moment to take.
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    std::snprintf(error, size,
                                  "--at needs a moment: a music position (1740) "
                                  "or a time of the song (2:15.4)");
                    return false;
                }
                // The moment is consumed here, so the loop does not read it as an option.
                when = argv[++i];
            } else {
                when = a + 5;
            }
            if (!show_parse_when(when, &out->at_by_position, &out->at_position, &out->at_ms)) {
                std::snprintf(error, size,
                              "--at %.40s: not a music position (song position x 100 + row, "
                              "row 0..63) nor a time M:SS.s",
                              when);
                return false;
            }
            // A later --at overwrites the moment of an earlier one.
            out->at_given = true;
        } else {
            std::snprintf(error, size, "unknown option %.60s (--help lists them)", a);
            return false;
        }
    }
    return true;
}
