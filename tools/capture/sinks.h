// Where the recorded frames and audio go: a folder of PNG frames with audio.wav, a .y4m file
// with a .wav beside it, or ffmpeg making one of the two presets. Each scales the picture
// (once per distinct picture) and writes under the names staged_outputs gives it.
#pragma once

#include <csignal>
#include <memory>
#include <string>

#include "tools/capture/options.h"
#include "tools/capture/output.h"
#include "tools/output/writers.h"
#include "tools/capture/recorder.h"
#include "tools/capture/scale.h"

class output_sink : public capture_sink {
  public:
    // Closes everything and reports the first error; after a failure `error` says why.
    virtual bool finish() = 0;
    // Stops at once (interrupt, failure): child processes end, files are closed.
    virtual void stop() = 0;
    virtual const std::string &error() const = 0;
};

// Opens the sink for the options; the video and audio paths are those to write now (from
// staged_outputs). Null with a one-line *error when something cannot be opened or started.
std::unique_ptr<output_sink>
open_output_sink(const capture_options &options, const capture_geometry &geometry,
                 const std::string &video_path, const std::string &audio_path,
                 const std::string &shown_video, const std::string &shown_audio,
                 const volatile sig_atomic_t *stop, std::string *error);

// True for the names the PNG format gives its frames in the folder (frame_000000.png...).
bool png_frame_name(const std::string &name);
