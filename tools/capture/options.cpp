/*
 * Turns the command line into a capture_options. getopt_long walks a copy of argv; each long
 * option goes through apply_option, with set_format for --format and --preset, and parse_state
 * records which values were given rather than left at their defaults. Once all options are read,
 * settle fills in what depends on several of them together: the format from OUT's suffix, the 4:3
 * default size, and the checks between options. --help and --version return at once and skip
 * settle, so they need no OUT. capture_output_paths then works out where the audio and the cue
 * sheet go: beside the video, or inside the PNG folder.
 */
#include "tools/capture/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <getopt.h>

#include "sync/positions.h"
#include "tools/args/args.h"

namespace {

bool ends_with(const std::string &s, const char *suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The suffix after the last dot of the last path component, lowercased; empty when none.
std::string suffix_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // Only a dot inside the last component counts. For example, "out/clip.Y4M" gives "y4m", while
    // "dir.d/clip" gives "" because its last dot comes before the last slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    // A leading dot marks a hidden name, not a suffix, so ".mkv" and "a/.mkv" give "".
    if (dot == 0 || (slash != std::string::npos && dot == slash + 1)) return ""; // ".hidden"
    std::string s = path.substr(dot + 1);
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string strip_suffix(const std::string &path) {
    const std::string s = suffix_of(path);
    // The dot is removed along with the suffix, so "clip.mkv" becomes "clip"; a path with no
    // suffix comes back unchanged.
    return s.empty() ? path : path.substr(0, path.size() - s.size() - 1);
}

// The table holds the --format names and also the suffixes y4m, mkv and mp4, so settle can reuse
// it for OUT's suffix; "mkv" and "mp4" are also accepted as values of --format and --preset.
bool format_from_name(const std::string &name, capture_format *format) {
    static const struct {
        const char *name;
        capture_format format;
    } kNames[] = {{"png", capture_format::png_dir},     {"y4m", capture_format::y4m},
                  {"archive", capture_format::archive}, {"mkv", capture_format::archive},
                  {"upload", capture_format::upload},   {"mp4", capture_format::upload}};
    for (const auto &n : kNames)
        if (name == n.name) {
            *format = n.format;
            return true;
        }
    return false;
}

// The text is split at its first 'x', and each side must lie in 1..kCaptureMaxSide. *w and *h are
// written only when both sides parse, so a rejected --size leaves the defaults alone.
bool parse_size(const char *text, int *w, int *h) {
    const char *x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    const std::string left(text, x);
    long lw = 0, lh = 0;
    if (!parse_int(left.c_str(), 1, kCaptureMaxSide, &lw)) return false;
    if (!parse_int(x + 1, 1, kCaptureMaxSide, &lh)) return false;
    *w = static_cast<int>(lw);
    *h = static_cast<int>(lh);
    return true;
}

} // namespace

const char *capture_usage() {
    return "usage: nitrate-capture OUT [options]\n"
           "  OUT               a folder (PNG frames + audio.wav), FILE.y4m (+ FILE.wav),\n"
           "                    FILE.mkv (archive preset) or FILE.mp4 (upload preset)\n"
           "  --format F        png, y4m, archive or upload (default: from OUT's suffix)\n"
           "  --preset P        archive (FFV1 + FLAC in Matroska) or upload (H.264 + AAC, mp4)\n"
           "  --fps N           25, 30, 50 or 60 frames per second (default 25)\n"
           "  --size WxH        frame size (default 1600x1000; 1440x1080 with --aspect 4:3)\n"
           "  --aspect A        1:1 (square pixels, default) or 4:3 (the shape of a 4:3 screen)\n"
           "  --from POS        start at music position POS (songpos x 100 + row)\n"
           "  --to POS          stop when the music position reaches POS\n"
           "  --keys FILE       replay key presses: lines \"MILLISECONDS KEY\"\n"
           "  --contact-sheet F write one picture per cue into F (PNG)\n"
           "  --audio FILE      where the WAV goes (png and y4m formats)\n"
           "  --cues FILE       where the cue sheet goes (default: beside OUT, or in the folder)\n"
           "  --quiet           no progress bar\n"
           "  --help            this text\n"
           "  --version         the version\n"
           "\n"
           "No output may be another output or the key file, by any name. A file is written\n"
           "under a hidden staging name beside it and renamed into place when complete (a\n"
           "replaced file keeps its mode; a read-only one is refused); a symlink is written\n"
           "through to its target; a device, a FIFO or /dev/stdout is written as the stream\n"
           "it is, and a video into a stream gets no audio file beside it unless --audio says\n"
           "where. '-' is standard output, for any output but a folder of PNG frames.\n";
}

namespace {

// The ids start at 256 so that none of them can equal a character getopt_long also returns: 'h',
// 'q', ':' or '?'.
enum option_id {
    kOptFormat = 256,
    kOptPreset,
    kOptFps,
    kOptSize,
    kOptAspect,
    kOptFrom,
    kOptTo,
    kOptKeys,
    kOptContactSheet,
    kOptAudio,
    kOptCues,
    kOptVersion,
};

// The table ends in an all-null entry, as getopt_long requires. The vals 'h' and 'q' match the
// short letters in ":hq", so -h and --help arrive as the same id.
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"quiet", no_argument, nullptr, 'q'},
    {"version", no_argument, nullptr, kOptVersion},
    {"format", required_argument, nullptr, kOptFormat},
    {"preset", required_argument, nullptr, kOptPreset},
    {"fps", required_argument, nullptr, kOptFps},
    {"size", required_argument, nullptr, kOptSize},
    {"aspect", required_argument, nullptr, kOptAspect},
    {"from", required_argument, nullptr, kOptFrom},
    {"to", required_argument, nullptr, kOptTo},
    {"keys", required_argument, nullptr, kOptKeys},
    {"contact-sheet", required_argument, nullptr, kOptContactSheet},
    {"audio", required_argument, nullptr, kOptAudio},
    {"cues", required_argument, nullptr, kOptCues},
    {nullptr, 0, nullptr, 0},
};

// This maps an id back to "--name" for messages. An id with no long entry, such as a short
// option's optopt, prints as "-c".
std::string option_name(int id) {
    for (const option &o : kOptions)
        if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
    return std::string("-") + static_cast<char>(id);
}

// capture_options holds defaults that look just like given values, so this records what was
// explicit. For example, --size 1600x1000 with --aspect 4:3 must keep 1600x1000 rather than switch
// to the 4:3 default.
struct parse_state {
    bool format_given = false;
    bool size_given = false;
};

bool set_format(const std::string &arg, const char *value, capture_options *o, parse_state *st,
                std::string *error) {
    capture_format f;
    const bool preset = arg == "--preset";
    if (!format_from_name(value, &f) ||
        (preset && f != capture_format::archive && f != capture_format::upload)) {
        *error = arg + ": unknown " + (preset ? "preset" : "format") + " '" + value + "'" +
                 (preset ? " (archive or upload)" : " (png, y4m, archive, upload)");
        return false;
    }
    // A repeated or mixed --format/--preset must name the same format. "--format mkv --preset
    // archive" passes; "--format y4m --preset upload" fails.
    if (st->format_given && f != o->format) {
        *error = "--format and --preset disagree";
        return false;
    }
    o->format = f;
    st->format_given = true;
    return true;
}

// One option with its value; false with a one-line *error.
bool apply_option(int id, const char *value, capture_options *o, parse_state *st,
                  std::string *error) {
    // The name is worked out before the switch because several cases build their messages from it.
    const std::string arg = option_name(id);
    long v = 0;
    switch (id) {
    case kOptFormat:
    case kOptPreset:
        return set_format(arg, value, o, st, error);
    case kOptFps:
        // The value must first be a number in 1..1000 and then one of the four rates; "24" is
        // refused.
        if (!parse_int(value, 1, 1000, &v) || (v != 25 && v != 30 && v != 50 && v != 60)) {
            *error = std::string("--fps: '") + value + "' is not 25, 30, 50 or 60";
            return false;
        }
        o->fps = static_cast<int>(v);
        return true;
    case kOptSize:
        if (!parse_size(value, &o->width, &o->height)) {
            *error = std::string("--size: '") + value + "' is not WIDTHxHEIGHT";
            return false;
        }
        st->size_given = true;
        return true;
    case kOptAspect:
        if (std::strcmp(value, "4:3") == 0) {
            o->aspect = capture_aspect::four_three;
        } else if (std::strcmp(value, "1:1") == 0 || std::strcmp(value, "16:10") == 0) {
            o->aspect = capture_aspect::square;
        } else {
            *error = std::string("--aspect: '") + value + "' is not 4:3 or 1:1";
            return false;
        }
        return true;
    case kOptFrom:
    case kOptTo:
        // A music position is songpos x 100 + row: row 64 and above name no row.
        if (!parse_int(value, 0, kStampHighestPosition, &v) || v % 100 > 63) {
            *error = arg + ": '" + value + "' is not a music position (songpos x 100 + row)";
            return false;
        }
        (id == kOptFrom ? o->from : o->to) = static_cast<int>(v);
        return true;
    case kOptKeys:
    case kOptContactSheet:
    case kOptAudio:
    case kOptCues:
        // An empty name would read as "not given" (the default place) or name no file.
        if (*value == '\0') {
            *error = arg + ": '': an empty name is no file name";
            return false;
        }
        // The file-name options leave the first switch here and are stored by the second one.
        break;
    }
    // Only the four file-name ids match below; any other id falls through to "unknown option".
    switch (id) {
    case kOptKeys:
        o->keys_file = value;
        return true;
    case kOptContactSheet:
        o->contact_sheet = value;
        return true;
    case kOptAudio:
        o->audio_file = value;
        return true;
    case kOptCues:
        o->cues_file = value;
        return true;
    }
    *error = "unknown option " + arg;
    return false;
}

// What the options leave to be settled once all are read; false with a one-line *error.
bool settle(const parse_state &st, capture_options *o, std::string *error) {
    // This is reached only without --help and --version, which return before settle.
    if (o->out.empty()) {
        *error = "no output given";
        return false;
    }
    if (!st.format_given) {
        // A trailing slash means a folder whatever the name holds, so "clip.y4m/" writes PNG
        // frames.
        const std::string s = ends_with(o->out, "/") ? "" : suffix_of(o->out);
        if (s.empty()) {
            o->format = capture_format::png_dir;
        } else if (s == "y4m" || s == "mkv" || s == "mp4") {
            // No other suffix is accepted, ".png" included: a file named x.png is refused unless
            // --format is given.
            format_from_name(s, &o->format);
        } else {
            *error = "cannot tell the format from '" + o->out + "'; use --format";
            return false;
        }
    }
    // --aspect 4:3 without --size gives 1440x1080; a given --size is kept as it is.
    if (o->aspect == capture_aspect::four_three && !st.size_given) {
        o->width = kCaptureDefaultWidth43;
        o->height = kCaptureDefaultHeight43;
    }
    // -1 means "not given", so the check runs only when both are set. Equal positions, such as
    // --from 500 --to 500, are refused.
    if (o->from >= 0 && o->to >= 0 && o->to <= o->from) {
        *error = "--to must be after --from";
        return false;
    }
    // The archive and upload presets put the audio inside the video, so a separate WAV name has no
    // place there.
    if (!o->audio_file.empty() && o->format != capture_format::png_dir &&
        o->format != capture_format::y4m) {
        *error = "--audio only applies to the png and y4m formats";
        return false;
    }
    // H.264 in 4:2:0 needs even sides.
    if (o->format == capture_format::upload && (o->width % 2 != 0 || o->height % 2 != 0)) {
        *error = "--size: the upload preset needs an even width and height";
        return false;
    }
    return true;
}

} // namespace

bool capture_parse_args(int argc, const char *const *argv, capture_options *options,
                        std::string *error) {
    capture_options o;
    parse_state st;
    // getopt_long reorders the pointers (options may follow OUT), so it gets a copy of them.
    std::vector<char *> args;
    // argv itself is never written; the copy ends in a null pointer, as an argv array does.
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char *>(argv[i]));
    args.push_back(nullptr);
    optind = 0; // start afresh: the parser may run more than once in a process
    opterr = 0; // the messages are ours
    int id;
    // The leading ':' makes a missing value come back as ':' rather than '?', so the two cases get
    // different messages.
    while ((id = getopt_long(argc, args.data(), ":hq", kOptions, nullptr)) != -1) {
        // --help ends parsing here, so the options after it are never read or checked.
        if (id == 'h') {
            o.help = true;
            *options = o;
            return true;
        }
        if (id == kOptVersion) {
            o.version = true;
            *options = o;
            return true;
        }
        if (id == 'q') {
            o.quiet = true;
            continue;
        }
        // For a long option, optopt holds its val, so the message names it by its long name, as in
        // "--fps needs a value".
        if (id == ':') {
            *error = option_name(optopt) + " needs a value";
            return false;
        }
        if (id == '?') {
            // An unknown long option leaves optopt at 0, so the word is taken from the argument
            // list instead. Anything from '=' on is cut, so "--bogus=3" is reported as "--bogus".
            const std::string arg = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                                : std::string(args[optind - 1]);
            *error = "unknown option " + arg.substr(0, arg.find('='));
            return false;
        }
        if (!apply_option(id, optarg, &o, &st, error)) return false;
    }
    // After getopt_long the operands sit from optind on; exactly one of them is OUT, and a second
    // one is an error.
    for (int i = optind; i < argc; ++i) {
        if (!o.out.empty()) {
            *error = "more than one output given ('" + o.out + "' and '" + args[i] + "')";
            return false;
        }
        o.out = args[i];
    }
    if (!settle(st, &o, error)) return false;
    *options = o;
    return true;
}

capture_paths capture_output_paths(const capture_options &options) {
    capture_paths p;
    std::string out = options.out;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    p.video = out;
    // Inside a folder the names are fixed: for OUT "shots/", the video is "shots", the audio
    // "shots/audio.wav" and the cues "shots/cues.txt".
    if (options.format == capture_format::png_dir) {
        p.audio = options.audio_file.empty() ? out + "/audio.wav" : options.audio_file;
        p.cues = options.cues_file.empty() ? out + "/cues.txt" : options.cues_file;
        return p;
    }
    const std::string stem = strip_suffix(out);
    // Only y4m gets a WAV beside it. For "clip.y4m" that is "clip.wav" with "clip.cues.txt";
    // "clip.mkv" gets only "clip.cues.txt".
    if (options.format == capture_format::y4m)
        p.audio = options.audio_file.empty() ? stem + ".wav" : options.audio_file;
    p.cues = options.cues_file.empty() ? stem + ".cues.txt" : options.cues_file;
    return p;
}
