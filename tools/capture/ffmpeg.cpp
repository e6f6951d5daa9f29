#include "tools/capture/ffmpeg.h"

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sync/engine.h"
#include "tools/output/writers.h"

extern char **environ;

namespace {

constexpr int kAudioFd = 3;      // the child reads the audio as pipe:3
constexpr int kFirstSafeFd = 10; // our pipe ends live above the descriptors we hand out
constexpr size_t kAudioCompact = 1 << 20;

bool move_high(int *fd) {
    const int high = fcntl(*fd, F_DUPFD_CLOEXEC, kFirstSafeFd);
    if (high < 0) return false;
    close(*fd);
    *fd = high;
    return true;
}

void close_fd(int *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

} // namespace

bool ffmpeg_output_seekable(const std::string &path) {
    const int fd = output_descriptor(path);
    struct stat st;
    return fd < 0 || (fstat(fd, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)));
}

std::string ffmpeg_output_url(const std::string &path) {
    if (output_descriptor(path) < 0) return "file:" + path;
    const std::string fd = std::to_string(kFfmpegOutputFd);
    // A device is opened again by its name, as any file (/dev/null seeks); a pipe or a file
    // already open is written where it stands.
    return ffmpeg_output_seekable(path) ? "file:/dev/fd/" + fd : "pipe:" + fd;
}

std::vector<std::string> ffmpeg_arguments(capture_format preset, int width, int height, int fps,
                                          const std::string &path) {
    (void)width;
    (void)height;
    const std::string url = ffmpeg_output_url(path);
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                  // Video: YUV4MPEG2 with full-range grey on standard input.
                                  // Both inputs say all there is to know in their options and
                                  // header, so ffmpeg must not wait for seconds of one input
                                  // while opening it: the other pipe would fill and stall us.
                                  "-probesize", "32", "-analyzeduration", "0", "-f", "yuv4mpegpipe",
                                  "-thread_queue_size", "1024", "-i", "pipe:0",
                                  // Audio: raw 16-bit stereo at 44100 Hz on descriptor 3.
                                  "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
                                  std::to_string(kMzxRate), "-ac", "2", "-thread_queue_size",
                                  "1024", "-i", "pipe:3", "-map", "0:v", "-map", "1:a"};
    const std::string gop = std::to_string(2 * fps);
    if (preset == capture_format::archive) {
        // Lossless: FFV1 keeps the 8-bit grey exactly, FLAC the samples. Every frame a key
        // frame and every slice checksummed, so a damaged file still cuts and seeks.
        const std::vector<std::string> v = {
            "-c:v", "ffv1",         "-level", "3",    "-g",   "1",  "-slicecrc", "1", "-slices",
            "4",    "-color_range", "pc",     "-c:a", "flac", "-f", "matroska",  url};
        a.insert(a.end(), v.begin(), v.end());
    } else {
        // H.264 High in 4:2:0, limited range BT.709 as every player expects: grey g becomes
        // Y = 16 + g x 219 / 255, so 0 decodes to black and 255 to white. The tags say so.
        const std::vector<std::string> v = {
            "-vf",
            "scale=in_range=full:out_range=limited:in_color_matrix=bt709:out_color_matrix=bt709:"
            "flags=accurate_rnd+full_chroma_int,format=yuv420p",
            // Tuned for grain: the film noise is much of the picture's detail, and the grain
            // tune keeps it instead of smoothing it into blotches. On the show this gives the
            // SSIM of preset medium at crf 18 (0.9995 against the lossless frames) with about
            // 40 percent less encoding work, so the whole show encodes faster than it plays on
            // two cores; the price is a third more bits (about 3 Mbit/s at 1600x1000).
            "-c:v", "libx264", "-profile:v", "high", "-preset", "veryfast", "-tune", "grain",
            "-crf", "20", "-g", gop, "-pix_fmt", "yuv420p", "-colorspace", "bt709",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
            // AAC-LC at 48 kHz, resampled from the mixer's 44100 Hz.
            "-c:a", "aac", "-profile:a", "aac_low", "-b:a", "192k", "-ar", "48000", "-movflags",
            "+faststart", "-f", "mp4", url};
        a.insert(a.end(), v.begin(), v.end());
    }
    return a;
}

bool ffmpeg_child::fail(const std::string &line) {
    if (error_.empty()) error_ = line;
    return false;
}

std::string ffmpeg_child::last_message() const {
    if (log_fd_ < 0) return "";
    char buf[4096];
    const off_t end = lseek(log_fd_, 0, SEEK_END);
    const off_t start = end > static_cast<off_t>(sizeof buf) ? end - sizeof buf : 0;
    const ssize_t n = pread(log_fd_, buf, sizeof buf, start);
    if (n <= 0) return "";
    std::string text(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const size_t nl = text.find_last_of('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

bool ffmpeg_child::start(const std::string &program, const std::vector<std::string> &args,
                         int output_fd) {
    int video[2], audio[2];
    if (pipe2(video, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    if (pipe2(audio, O_CLOEXEC) != 0) {
        close(video[0]);
        close(video[1]);
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    log_fd_ = memfd_create("ffmpeg-messages", MFD_CLOEXEC);
    for (int *fd : {&video[0], &video[1], &audio[0], &audio[1]}) move_high(fd);
    if (log_fd_ >= 0) move_high(&log_fd_);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // First, before the descriptors below are taken over (the stream may be our 1 or 3).
    if (output_fd >= 0) posix_spawn_file_actions_adddup2(&actions, output_fd, kFfmpegOutputFd);
    posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio[0], kAudioFd);
    if (log_fd_ >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log_fd_, 1);
        posix_spawn_file_actions_adddup2(&actions, log_fd_, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so Ctrl-C reaches only us and we decide what happens to the file;
    // default signal handling, since it would otherwise inherit our ignored SIGPIPE.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char *> argv;
    for (const std::string &s : args) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(video[0]);
    close(audio[0]);
    video_fd_ = video[1];
    audio_fd_ = audio[1];
    if (rc != 0) {
        pid_ = -1;
        close_fd(&video_fd_);
        close_fd(&audio_fd_);
        if (rc == ENOENT)
            return fail(program + " was not found: it is needed for this preset "
                                  "(Debian package ffmpeg)");
        return fail("cannot start " + program + ": " + std::strerror(rc));
    }
    fcntl(video_fd_, F_SETFL, O_NONBLOCK);
    fcntl(audio_fd_, F_SETFL, O_NONBLOCK);
    return true;
}

bool ffmpeg_child::pump(const uint8_t *video, size_t bytes) {
    for (;;) {
        const size_t pending = audio_.size() - audio_head_;
        if (bytes == 0 && (pending == 0 || video != nullptr)) break;
        pollfd fds[2];
        int n = 0;
        if (bytes != 0) fds[n++] = {video_fd_, POLLOUT, 0};
        if (pending != 0) fds[n++] = {audio_fd_, POLLOUT, 0};
        // Video to write: wait until one pipe takes data. Only audio: wait as well (finish).
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) {
                if (stop != nullptr && *stop) return fail("interrupted");
                continue;
            }
            return fail(std::string("poll: ") + std::strerror(errno));
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            const bool is_video = fds[i].fd == video_fd_;
            const uint8_t *p = is_video ? video : audio_.data() + audio_head_;
            const size_t len = is_video ? bytes : pending;
            const ssize_t w = ::write(fds[i].fd, p, len);
            if (w < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                const std::string why = last_message();
                return fail("ffmpeg stopped reading" + (why.empty() ? "" : ": " + why));
            }
            if (is_video) {
                video += w;
                bytes -= static_cast<size_t>(w);
            } else {
                audio_head_ += static_cast<size_t>(w);
            }
        }
        if (video != nullptr && bytes == 0) break;
    }
    if (audio_head_ >= kAudioCompact) {
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(audio_head_));
        audio_head_ = 0;
    }
    return true;
}

bool ffmpeg_child::write_video(const uint8_t *data, size_t bytes) {
    if (pid_ < 0 || !error_.empty()) return false;
    return pump(data, bytes);
}

bool ffmpeg_child::write_audio(const int16_t *frames, size_t count) {
    if (pid_ < 0 || !error_.empty()) return false;
    const auto *p = reinterpret_cast<const uint8_t *>(frames);
    audio_.insert(audio_.end(), p, p + count * 4);
    // Hand over what the pipe takes now; the rest goes with the next video write.
    while (audio_head_ < audio_.size()) {
        const ssize_t w =
            ::write(audio_fd_, audio_.data() + audio_head_, audio_.size() - audio_head_);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            const std::string why = last_message();
            return fail("ffmpeg stopped reading" + (why.empty() ? "" : ": " + why));
        }
        audio_head_ += static_cast<size_t>(w);
    }
    return true;
}

bool ffmpeg_child::finish() {
    if (pid_ < 0) return false;
    bool ok = error_.empty() && pump(nullptr, 0);
    close_fd(&video_fd_);
    close_fd(&audio_fd_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        const std::string why = last_message();
        ok = fail("ffmpeg failed" + (why.empty() ? "" : ": " + why));
    }
    close_fd(&log_fd_);
    return ok;
}

void ffmpeg_child::kill() {
    close_fd(&video_fd_);
    close_fd(&audio_fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    close_fd(&log_fd_);
}
