// Command line of nitrate-capture: what to write, how big, which stretch.
//
//   nitrate-capture OUT [--format png|y4m|archive|upload] [--preset archive|upload]
//                       [--fps 25|30|50|60] [--size WxH] [--aspect 4:3|1:1]
//                       [--from POS] [--to POS] [--keys FILE] [--contact-sheet FILE.png]
//                       [--audio FILE.wav] [--cues FILE.txt] [--quiet] [--version]
//
// The format follows OUT's suffix when none is given: ".y4m" raw video plus a WAV beside it,
// ".mkv" the archive preset, ".mp4" the upload preset, no suffix (or a trailing slash) a
// directory of PNG frames with audio.wav in it.
#pragma once

#include <string>

enum class capture_format { png_dir, y4m, archive, upload };
enum class capture_aspect { square, four_three };

// The show makes at most 25 pictures a second: 25 fps writes each picture once.
constexpr int kCaptureDefaultFps = 25;
constexpr int kCaptureDefaultWidth = 1600; // 320 x 5
constexpr int kCaptureDefaultHeight = 1000;
constexpr int kCaptureDefaultWidth43 = 1440; // the default frame of --aspect 4:3
constexpr int kCaptureDefaultHeight43 = 1080;
constexpr int kCaptureMaxSide = 8192;

struct capture_options {
    std::string out;
    capture_format format = capture_format::png_dir;
    int fps = kCaptureDefaultFps;
    int width = kCaptureDefaultWidth;
    int height = kCaptureDefaultHeight;
    capture_aspect aspect = capture_aspect::square;
    int from = -1; // music position; -1: from the moment the music starts
    int to = -1;   // music position at which the stretch ends; -1: the end of the show
    std::string keys_file;
    std::string contact_sheet;
    std::string audio_file; // png/y4m only; empty: beside the video (or audio.wav in the folder)
    std::string cues_file;  // empty: beside the video (or cues.txt in the folder)
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..argc). Returns false with a one-line reason in *error.
bool capture_parse_args(int argc, const char *const *argv, capture_options *options,
                        std::string *error);

const char *capture_usage();

// Where each part of the output goes. Every path is final (tools/output stages them).
struct capture_paths {
    std::string video; // file, or the frame directory for png_dir
    std::string audio; // WAV file; empty for the ffmpeg presets (the audio is in the video)
    std::string cues;  // cue sheet
};
capture_paths capture_output_paths(const capture_options &options);
