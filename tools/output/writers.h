// Writers of the offline tools' output: a buffered file with every error checked, a whole file
// in one go, and the WAV file both tools write. Every error is one line naming the output as
// the user gave it: "NAME: why".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/mixer.h"

// The descriptor N a write path "/dev/fd/N" stands for (a stream staged_outputs opened or
// found), or -1 for a path to open. Such a path is written through the descriptor as it is.
int output_descriptor(const std::string &path);

// How long a wait on a reader (a pipe or FIFO that takes nothing, ffmpeg that neither reads
// nor works) lasts before the run gives up with one line: 60 s, or NITRATE_STALL_SECONDS
// (for tests, and for readers known to pause longer).
constexpr double kDefaultStallSeconds = 60.0;
double stall_seconds();

// A buffered file, or standard output, with every error checked; the first error is kept.
// A pipe or FIFO is written a piece at a time as the reader takes it, so that a reader that
// stops reading ends the run after stall_seconds() and a signal ends the wait.
class output_file {
  public:
    output_file() = default;
    output_file(const output_file &) = delete;
    output_file &operator=(const output_file &) = delete;
    ~output_file();

    // Opens `path` for writing (truncated); `shown_name` names it in errors.
    bool open(const std::string &path, const std::string &shown_name);
    // Writes to standard output instead (named "-" in errors).
    bool open_standard_output();
    bool write(const void *data, size_t bytes);
    bool seekable() const { return seekable_; }
    // Rewrites bytes at an offset (WAV sizes); only when seekable.
    bool patch(long offset, const void *data, size_t bytes);
    bool close();
    const std::string &error() const { return error_; }
    bool failed() const { return !error_.empty(); }

  private:
    bool fail(const char *what, int err);
    bool drain(const unsigned char *data, size_t size);
    FILE *f_ = nullptr;
    int pipe_fd_ = -1; // a pipe or FIFO written through pending_ instead of f_
    int pipe_size_ = -1; // its capacity, when the system tells
    std::vector<unsigned char> pending_;
    std::string name_, error_;
    bool seekable_ = false;
};

// Writes bytes to a new file in one go; false with a one-line *error.
bool write_whole_file(const std::string &path, const std::string &shown_name, const void *data,
                      size_t bytes, std::string *error);

// The message for a failed write: the file size limit (EFBIG, with SIGXFSZ ignored) has its
// own words; anything else is "what: strerror".
std::string output_fault(const std::string &name, const char *what, int err);

constexpr int kWavRate = kMixDefaultRate; // the mixer's output rate
constexpr int kWavBytesPerFrame = 4;      // 16-bit stereo
constexpr int kWavHeaderBytes = 44;
constexpr uint64_t kWavUnknownFrames = ~uint64_t{0};
// The most data bytes the 32-bit sizes of a WAV header can describe.
constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// Little-endian 16-bit stereo PCM at 44100 Hz. The header states the sizes of `frames` when
// given; otherwise close() fills them in when the file can seek, and a stream gets the
// customary 0xFFFFFFFF "unknown" sizes.
class wav_writer {
  public:
    bool open(const std::string &path, const std::string &shown_name,
              uint64_t frames = kWavUnknownFrames);
    bool open_standard_output(uint64_t frames = kWavUnknownFrames);
    bool write(const int16_t *frames, size_t count);
    bool close();
    const std::string &error() const { return file_.error(); }
    uint64_t frames_written() const { return frames_; }

  private:
    bool start(uint64_t frames);
    output_file file_;
    uint64_t frames_ = 0;
    uint64_t announced_ = kWavUnknownFrames;
};
