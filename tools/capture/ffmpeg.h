// Debian's ffmpeg as a child process: started with an argument vector (never a shell), the
// video piped to its standard input as YUV4MPEG2 and the audio to its descriptor 3 as raw
// 16-bit stereo at 44100 Hz. Its messages go to a temporary file, so a failure is reported as
// one line ending in ffmpeg's own last message.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/options.h"
#include "tools/output/writers.h"

// The descriptor on which the child finds a stream to write into ("pipe:4").
constexpr int kFfmpegOutputFd = 4;

// What ffmpeg is told to write for a write path: a staging name as "file:PATH", so that
// ffmpeg reads no name as a protocol ("a:b.mp4") or an option ("-dash.mp4"); a stream
// "/dev/fd/N" (see tools/output/writers.h), which start() puts on kFfmpegOutputFd, as
// "file:/dev/fd/4" for a device (opened again like a file) and "pipe:4" for anything else.
std::string ffmpeg_output_url(const std::string &path);
// False for a stream ffmpeg cannot seek in (a pipe, a FIFO, a file open for appending),
// which an mp4 file needs.
bool ffmpeg_output_seekable(const std::string &path);

// The argument vector (argv[0] is "ffmpeg") for a preset writing `path` (named with -f, so
// a staging name serves; see ffmpeg_output_url).
std::vector<std::string> ffmpeg_arguments(capture_format preset, int width, int height, int fps,
                                          const std::string &path);

// True when the file ffmpeg wrote for a preset is whole: its container was closed (the
// Matroska segment's size written, the mp4 index present) and covers the file exactly.
bool ffmpeg_output_complete(capture_format preset, const std::string &path);

class ffmpeg_child {
  public:
    ffmpeg_child() = default;
    ffmpeg_child(const ffmpeg_child &) = delete;
    ffmpeg_child &operator=(const ffmpeg_child &) = delete;
    ~ffmpeg_child() { kill(); }

    // `program` is looked up on PATH. `output_fd`, when not -1, becomes the child's
    // kFfmpegOutputFd. False with a clear line when it cannot start. The child is killed
    // when this process ends, however it ends.
    bool start(const std::string &program, const std::vector<std::string> &args,
               int output_fd = -1);
    bool write_video(const uint8_t *data, size_t bytes);
    bool write_audio(const int16_t *frames, size_t count);
    // Closes both pipes after everything queued is written and waits for the exit. False
    // when it failed, logged an error (even with exit status 0), stalled or was interrupted.
    bool finish();
    // Stops the child at once (interrupt, failure elsewhere).
    void kill();
    const std::string &error() const { return error_; }

    // When set (from a signal handler), a wait for ffmpeg gives up with "interrupted".
    const volatile sig_atomic_t *stop = nullptr;

  private:
    // Writes pending audio and, if given, the video bytes, waiting on both pipes so that
    // neither can hold the other up.
    bool pump(const uint8_t *video, size_t bytes);
    bool fail(const std::string &line);
    std::string last_message() const;
    bool child_busy();
    bool check_stall(const char *what);

    pid_t pid_ = -1;
    int video_fd_ = -1, audio_fd_ = -1, log_fd_ = -1;
    std::vector<uint8_t> audio_;
    size_t audio_head_ = 0;
    std::string error_;
    std::chrono::steady_clock::time_point progress_at_{};
    long long last_ticks_ = -1, last_logged_ = -1;
};
