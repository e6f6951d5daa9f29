/*
 * Turns the recorder's frames and audio into output: a directory of PNG files with a WAV, a y4m
 * file with an optional WAV, or a y4m stream and audio piped into an ffmpeg child process.
 * scaling_sink scales a picture only when its serial changes and hands every output frame to the
 * subclass's write_frame, marking whether the picture is new. open_output_sink builds the sink for
 * the chosen format and opens it before any frame or audio arrives. After that, finish completes
 * the output and reports the first error, while stop abandons it.
 */
#include "tools/capture/sinks.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "tools/capture/ffmpeg.h"

namespace {

const char kFfmpegProgram[] = "ffmpeg";
// Frame files are named by their output frame index, padded to six digits; png_frame_name accepts
// any run of one or more digits between prefix and suffix.
const char kFramePrefix[] = "frame_"; // frame_000000.png, frame_000001.png, ...
const char kFrameSuffix[] = ".png";

// Scales each distinct picture once; subclasses write the scaled frame.
class scaling_sink : public output_sink {
  public:
    explicit scaling_sink(const capture_geometry &g)
        : scaler_(g), scaled_(static_cast<size_t>(g.width) * g.height) {}

    bool frame(const uint8_t *picture, uint64_t serial) override {
        // The recorder gives equal serials to frames of one picture, so for serials 1, 1, 2 the
        // scaler runs on the first and third frames and the second reuses scaled_.
        const bool fresh = !have_ || serial != serial_;
        if (fresh) {
            scaler_.scale(picture, scaled_.data());
            serial_ = serial;
            have_ = true;
        }
        return write_frame(scaled_.data(), fresh);
    }
    const std::string &error() const override { return error_; }

  protected:
    // `fresh`: the picture differs from the previous frame's.
    virtual bool write_frame(const uint8_t *pixels, bool fresh) = 0;
    // Only the first error is kept, and false is always returned, so callers can write `return
    // fail(...)` or `ok || fail(...)`.
    bool fail(const std::string &line) {
        if (error_.empty()) error_ = line;
        return false;
    }
    int width() const { return scaler_.geometry().width; }
    int height() const { return scaler_.geometry().height; }

    std::string error_;

  private:
    capture_scaler scaler_;
    std::vector<uint8_t> scaled_;
    uint64_t serial_ = 0;
    bool have_ = false;
};

// PNG encoding is the slow part of this format, so distinct pictures are encoded by a few
// worker threads; each job writes every frame file that shows its picture.
class png_sink : public scaling_sink {
  public:
    png_sink(const capture_geometry &g, std::string dir) : scaling_sink(g), dir_(std::move(dir)) {}
    ~png_sink() override { join(true); }

    // The WAV is opened before any worker starts, so a failed open leaves no threads to join.
    // hardware_concurrency may report 0; the count is clamped to 1..4, so 8 cores give 4 workers.
    bool open(const std::string &audio, const std::string &shown_audio, const std::string &shown) {
        shown_ = shown;
        if (!wav_.open(audio, shown_audio)) return fail(wav_.error());
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned n = cores < 1 ? 1 : cores > kMaxWorkers ? kMaxWorkers : cores;
        for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
        return true;
    }
    bool audio(const int16_t *frames, size_t count) override {
        return wav_.write(frames, count) || fail(wav_.error());
    }
    // The last picture's job is still pending, because a job is only submitted when the next fresh
    // picture arrives. join(false) lets the workers empty the queue before their errors are read.
    bool finish() override {
        if (have_pending_) submit(std::move(pending_));
        have_pending_ = false;
        join(false);
        if (!worker_error_.empty()) fail(worker_error_);
        const bool ok = wav_.close();
        return (ok || fail(wav_.error())) && error_.empty();
    }
    // Queued pictures are dropped; jobs a worker has already taken still run to the end before
    // join returns.
    void stop() override {
        join(true);
        wav_.close();
    }

  protected:
    // Consecutive frames with one picture grow a single job. If frames 0 to 2 share a picture and
    // frame 3 is new, job {first 0, count 3} is submitted when frame 3 arrives. The pixels are
    // copied because scaled_ is overwritten by the next fresh picture.
    bool write_frame(const uint8_t *pixels, bool fresh) override {
        if (failed_) return fail(first_worker_error());
        if (fresh) {
            if (have_pending_) submit(std::move(pending_));
            pending_ =
                job{std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width()) * height()),
                    index_, 0};
            have_pending_ = true;
        }
        ++pending_.count;
        ++index_;
        return true;
    }

  private:
    static constexpr unsigned kMaxWorkers = 4;
    static constexpr size_t kMaxQueued = 4; // pictures waiting for a worker
    struct job {
        std::vector<uint8_t> pixels;
        int64_t first = 0, count = 0;
    };

    std::string first_worker_error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return worker_error_;
    }

    // Blocks while four jobs are waiting, which bounds the memory held by copied pictures; a
    // worker failure also wakes it, so the caller is not left waiting.
    void submit(job &&j) {
        std::unique_lock<std::mutex> lock(mutex_);
        space_.wait(lock, [this] { return queue_.size() < kMaxQueued || failed_; });
        queue_.push_back(std::move(j));
        ready_.notify_one();
    }

    // Several workers encode at once, so files can be completed out of index order. Each job
    // encodes its picture once and writes the same bytes to every frame file of its run. A worker
    // exits only when the queue is empty and closing_ is set.
    void work() {
        std::vector<uint8_t> png;
        std::string error;
        for (;;) {
            job j;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (queue_.empty()) return;
                j = std::move(queue_.front());
                queue_.pop_front();
                space_.notify_one();
            }
            bool ok = png_encode_grey(j.pixels.data(), width(), height(), &png);
            if (!ok) error = "cannot encode a PNG frame";
            for (int64_t i = 0; ok && i < j.count; ++i) {
                char name[32];
                // The 32-byte buffer fits the largest index: 7 characters for the slash and
                // prefix, up to 19 digits, 4 for the suffix and the terminator make 31. The
                // leading slash joins the name to both dir_ and shown_.
                std::snprintf(name, sizeof name, "/%s%06lld%s", kFramePrefix,
                              static_cast<long long>(j.first + i), kFrameSuffix);
                ok = write_whole_file(dir_ + name, shown_ + name, png.data(), png.size(), &error);
            }
            if (!ok) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (worker_error_.empty()) worker_error_ = error;
                failed_ = true;
                space_.notify_all();
            }
        }
    }

    // Lets the workers finish the queue (or drops it) and waits for them.
    void join(bool drop) {
        {
            // closing_ is set under the lock so that a worker waiting on ready_ sees it when
            // woken. A second call finds workers_ already empty, so the destructor after finish
            // joins nothing.
            std::lock_guard<std::mutex> lock(mutex_);
            if (drop) queue_.clear();
            closing_ = true;
        }
        ready_.notify_all();
        for (std::thread &t : workers_) t.join();
        workers_.clear();
    }

    std::string dir_, shown_;
    wav_writer wav_;
    job pending_;
    bool have_pending_ = false;
    int64_t index_ = 0;

    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<job> queue_;
    bool closing_ = false;
    // Atomic because write_frame reads it without taking mutex_.
    std::atomic<bool> failed_{false};
    std::string worker_error_;
    std::vector<std::thread> workers_;
};

class y4m_sink : public scaling_sink {
  public:
    y4m_sink(const capture_geometry &g, int fps) : scaling_sink(g), fps_(fps) {}
    bool open(const std::string &video, const std::string &audio, const std::string &shown_video,
              const std::string &shown_audio) {
        if (!file_.open(video, shown_video)) return fail(file_.error());
        const std::string header = y4m_header(width(), height(), fps_, false);
        if (!file_.write(header.data(), header.size())) return fail(file_.error());
        // No audio file where the video goes to a stream and no --audio was given.
        has_audio_ = !audio.empty();
        if (has_audio_ && !wav_.open(audio, shown_audio)) return fail(wav_.error());
        return true;
    }
    bool audio(const int16_t *frames, size_t count) override {
        return !has_audio_ || wav_.write(frames, count) || fail(wav_.error());
    }
    bool finish() override {
        const bool v = file_.close();
        if (!v) fail(file_.error());
        const bool a = !has_audio_ || wav_.close();
        if (!a) fail(wav_.error());
        return error_.empty();
    }
    void stop() override {
        file_.close();
        wav_.close();
    }

  protected:
    bool write_frame(const uint8_t *pixels, bool fresh) override {
        // bytes_ is rebuilt only for a fresh picture; a held picture writes the same encoded frame
        // again.
        if (fresh) y4m_frame(pixels, width(), height(), false, &bytes_);
        return file_.write(bytes_.data(), bytes_.size()) || fail(file_.error());
    }

  private:
    int fps_;
    bool has_audio_ = false;
    output_file file_;
    wav_writer wav_;
    std::vector<uint8_t> bytes_;
};

class ffmpeg_sink : public scaling_sink {
  public:
    ffmpeg_sink(const capture_geometry &g, capture_format preset, int fps)
        : scaling_sink(g), preset_(preset), fps_(fps) {}
    bool open(const std::string &path, const std::string &shown,
              const volatile sig_atomic_t *stop) {
        child_.stop = stop;
        path_ = path;
        shown_ = shown;
        // Checked before the child starts, so a stream given to the upload preset fails without
        // launching ffmpeg.
        if (preset_ == capture_format::upload && !ffmpeg_output_seekable(path))
            return fail(shown + ": the upload preset writes mp4, which needs a file to seek in; "
                                "give a file name, or the archive preset for a stream");
        // The archive keeps grey as grey (mono); the upload preset converts from 4:2:0.
        mono_ = preset_ == capture_format::archive;
        if (!child_.start(kFfmpegProgram, ffmpeg_arguments(preset_, width(), height(), fps_, path),
                          output_descriptor(path)))
            return fail(child_.error());
        const std::string header = y4m_header(width(), height(), fps_, mono_);
        return child_.write_video(reinterpret_cast<const uint8_t *>(header.data()),
                                  header.size()) ||
               fail(child_.error());
    }
    bool audio(const int16_t *frames, size_t count) override {
        return child_.write_audio(frames, count) || fail(child_.error());
    }
    bool finish() override {
        // The child's message is rewritten to the name the user gave, and no file check is made
        // after a failed finish.
        if (!child_.finish()) return fail(named(child_.error()));
        // A file of our own (not a stream) is checked whole before it may replace anything.
        if (output_descriptor(path_) < 0 && !ffmpeg_output_complete(preset_, path_))
            return fail(shown_ + ": ffmpeg left the file unfinished (its container was not "
                                 "closed); nothing was replaced");
        return error_.empty();
    }
    void stop() override { child_.kill(); }

  protected:
    bool write_frame(const uint8_t *pixels, bool fresh) override {
        if (fresh) y4m_frame(pixels, width(), height(), mono_, &bytes_);
        return child_.write_video(bytes_.data(), bytes_.size()) || fail(child_.error());
    }

  private:
    // ffmpeg's line with the staging name it was given replaced by the user's name.
    std::string named(std::string line) const {
        // Replaces every occurrence of the staging URL. at moves past the inserted name, so a
        // shown name that contains the URL is not replaced again.
        const std::string url = ffmpeg_output_url(path_);
        for (size_t at = line.find(url); at != std::string::npos; at = line.find(url, at))
            line.replace(at, url.size(), shown_), at += shown_.size();
        return line;
    }

    capture_format preset_;
    int fps_;
    bool mono_ = false;
    std::string path_, shown_;
    ffmpeg_child child_;
    std::vector<uint8_t> bytes_;
};

} // namespace

bool png_frame_name(const std::string &name) {
    // The digits must run from the prefix up to exactly where the suffix starts.
    // "frame_000123.png" passes. "frame_.png" fails the length test, since its 10 characters do
    // not exceed prefix plus suffix. "frame_12a.png" fails because the first non-digit is 'a'.
    const size_t prefix = sizeof kFramePrefix - 1, suffix = sizeof kFrameSuffix - 1;
    return name.size() > prefix + suffix && name.compare(0, prefix, kFramePrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kFrameSuffix) == 0 &&
           name.find_first_not_of("0123456789", prefix) == name.size() - suffix;
}

std::unique_ptr<output_sink>
open_output_sink(const capture_options &options, const capture_geometry &geometry,
                 const std::string &video_path, const std::string &audio_path,
                 const std::string &shown_video, const std::string &shown_audio,
                 const volatile sig_atomic_t *stop, std::string *error) {
    // Each sink is opened before it is returned. On failure its first error is copied out and the
    // sink is destroyed; a png_sink whose WAV failed to open has no workers to join. A format
    // value outside the enum falls through to "unknown format".
    switch (options.format) {
    case capture_format::png_dir: {
        auto s = std::make_unique<png_sink>(geometry, video_path);
        if (!s->open(audio_path, shown_audio, shown_video)) {
            *error = s->error();
            return nullptr;
        }
        return s;
    }
    case capture_format::y4m: {
        auto s = std::make_unique<y4m_sink>(geometry, options.fps);
        if (!s->open(video_path, audio_path, shown_video, shown_audio)) {
            *error = s->error();
            return nullptr;
        }
        return s;
    }
    case capture_format::archive:
    case capture_format::upload: {
        auto s = std::make_unique<ffmpeg_sink>(geometry, options.format, options.fps);
        if (!s->open(video_path, shown_video, stop)) {
            *error = s->error();
            return nullptr;
        }
        return s;
    }
    }
    *error = "unknown format";
    return nullptr;
}
