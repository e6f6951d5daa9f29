// Files that never look finished before they are: everything is written under a ".partial"
// name and renamed into place by commit(); abandon() removes what was written. Character
// devices and pipes (/dev/null, /dev/full, a FIFO) are written in place, since they cannot be
// renamed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class staged_outputs {
  public:
    staged_outputs() = default;
    staged_outputs(const staged_outputs &) = delete;
    staged_outputs &operator=(const staged_outputs &) = delete;
    ~staged_outputs() { abandon(); }

    // A directory, made as FINAL.partial. An existing FINAL must be an empty directory.
    bool add_dir(const std::string &final_path, std::string *staging, std::string *error);
    // A file; returns the path to write now. Inside a staged directory the file is written in
    // place (the directory's rename publishes it).
    std::string add_file(const std::string &final_path);

    bool commit(std::string *error);
    void abandon();

  private:
    struct entry {
        std::string staging, final_path;
        bool dir;
    };
    std::vector<entry> entries_;
    std::string dir_final_, dir_staging_;
};

// A buffered file with every error checked; the first error is kept as one line.
class output_file {
  public:
    output_file() = default;
    output_file(const output_file &) = delete;
    output_file &operator=(const output_file &) = delete;
    ~output_file();

    bool open(const std::string &path, const std::string &shown_name);
    bool write(const void *data, size_t bytes);
    bool seekable() const { return seekable_; }
    // Rewrites bytes at an offset (WAV sizes); only when seekable.
    bool patch(long offset, const void *data, size_t bytes);
    bool close();
    const std::string &error() const { return error_; }
    bool failed() const { return !error_.empty(); }

  private:
    bool fail(const char *what, int err);
    FILE *f_ = nullptr;
    std::string name_, error_;
    bool seekable_ = false;
};

// Little-endian 16-bit stereo PCM at 44100 Hz. The sizes in the header are filled in by
// close() when the file can seek; a stream gets the customary 0xFFFFFFFF "unknown" sizes.
class wav_writer {
  public:
    bool open(const std::string &path, const std::string &shown_name);
    bool write(const int16_t *frames, size_t count);
    bool close();
    const std::string &error() const { return file_.error(); }
    uint64_t frames_written() const { return frames_; }

  private:
    output_file file_;
    uint64_t frames_ = 0;
};

// YUV4MPEG2 frames of grey pictures, full range: grey 0 is Y 0 and grey 255 is Y 255, tagged
// XCOLORRANGE=FULL. 4:2:0 with neutral chroma by default (read by everything); mono when the
// reader is known to take it (the archive preset's ffmpeg).
std::string y4m_header(int width, int height, int fps, bool mono);
// The bytes of one frame after the header, "FRAME\n" included, into *out.
void y4m_frame(const uint8_t *grey, int width, int height, bool mono, std::vector<uint8_t> *out);

// An 8-bit grey PNG in memory. Fast settings (zlib level 1, up/sub filters): scaled pictures
// repeat every row and column many times, which these catch cheaply.
bool png_encode_grey(const uint8_t *pixels, int width, int height, std::vector<uint8_t> *out);
