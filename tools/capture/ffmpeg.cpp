#include "tools/capture/ffmpeg.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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
using steady = std::chrono::steady_clock;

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

// Names the limit behind "Too many open files".
std::string descriptor_hint(int err) {
    return err == EMFILE ? " (the limit of open files, ulimit -n, is too low)" : "";
}

// In the child: `from` as descriptor `to`, kept across exec.
bool child_dup(int from, int to) {
    if (from == to) return fcntl(to, F_SETFD, 0) == 0;
    return dup2(from, to) == to;
}

// `program` found on PATH as execvp would find it; "" when it is nowhere.
std::string find_program(const std::string &program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : "";
    const char *env = std::getenv("PATH");
    const std::string dirs = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string path = dir + "/" + program;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
            return path;
        at = end + 1;
    }
    return "";
}

// The processor time a process used so far, in clock ticks (-1 when it is gone).
long long cpu_ticks(pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return -1;
    buf[n] = '\0';
    // After the command's name in parentheses: state, then fields 4 to 13, utime, stime.
    const char *p = std::strrchr(buf, ')');
    if (p == nullptr) return -1;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    return static_cast<long long>(utime + stime);
}

} // namespace

namespace {} // namespace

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

// What ffmpeg said: its first line, which names the cause, and its last, joined when they
// differ. It is told to log errors only.
std::string ffmpeg_child::last_message() const {
    if (log_fd_ < 0) return "";
    char buf[4096];
    const off_t end = lseek(log_fd_, 0, SEEK_END);
    auto lines = [&](off_t start) {
        const ssize_t n = pread(log_fd_, buf, sizeof buf, start);
        std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        return text;
    };
    const std::string tail = lines(end > static_cast<off_t>(sizeof buf) ? end - sizeof buf : 0);
    const size_t nl = tail.find_last_of('\n');
    const std::string last = nl == std::string::npos ? tail : tail.substr(nl + 1);
    const std::string head = lines(0);
    const std::string first = head.substr(0, head.find('\n'));
    return first == last || first.empty() ? last : first + " / " + last;
}

bool ffmpeg_child::start(const std::string &program, const std::vector<std::string> &args,
                         int output_fd) {
    const std::string path = find_program(program);
    if (path.empty())
        return fail(program + " was not found: it is needed for this preset "
                              "(Debian package ffmpeg)");
    int video[2] = {-1, -1}, audio[2] = {-1, -1}, report[2] = {-1, -1};
    auto close_all = [&] {
        for (int *fd : {&video[0], &video[1], &audio[0], &audio[1], &report[0], &report[1]})
            close_fd(fd);
        close_fd(&log_fd_);
    };
    if (pipe2(video, O_CLOEXEC) != 0 || pipe2(audio, O_CLOEXEC) != 0 ||
        pipe2(report, O_CLOEXEC) != 0) {
        const int err = errno;
        close_all();
        return fail(std::string("cannot start ffmpeg: cannot make a pipe: ") + std::strerror(err) +
                    descriptor_hint(err));
    }
    log_fd_ = memfd_create("ffmpeg-messages", MFD_CLOEXEC);
    if (log_fd_ < 0) {
        const int err = errno;
        close_all();
        return fail(std::string("cannot start ffmpeg: no file for its messages: ") +
                    std::strerror(err) + descriptor_hint(err));
    }
    // Our ends must not sit on the numbers the child's descriptors get (0 to 4).
    for (int *fd : {&video[0], &video[1], &audio[0], &audio[1], &report[0], &report[1], &log_fd_})
        if (!move_high(fd)) {
            const int err = errno;
            close_all();
            return fail("cannot start ffmpeg: no free file descriptor above " +
                        std::to_string(kFirstSafeFd - 1) + " (" + std::strerror(err) +
                        "); the limit of open files (ulimit -n) is too low");
        }

    std::vector<char *> argv;
    for (const std::string &s : args) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The child: only calls that are safe after fork in a threaded program.
        // It dies with us, even when we are killed outright, so no encoder is left behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // Its own process group, so Ctrl-C reaches only us and we decide what happens to the
        // file; default handling of what we ignore or catch, and no signal blocked.
        setpgid(0, 0);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGINT, SIGTERM}) sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The stream first, before the numbers below are taken over (it may be our 1 or 3).
        bool ok = output_fd < 0 || child_dup(output_fd, kFfmpegOutputFd);
        ok = ok && child_dup(video[0], 0) && child_dup(audio[0], kAudioFd) &&
             child_dup(log_fd_, 1) && child_dup(log_fd_, 2);
        if (ok) execve(path.c_str(), argv.data(), environ);
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        _exit(127);
    }
    const int fork_errno = errno;
    close_fd(&video[0]);
    close_fd(&audio[0]);
    close_fd(&report[1]);
    video_fd_ = video[1];
    audio_fd_ = audio[1];
    if (pid_ < 0) {
        pid_ = -1;
        close_all();
        close_fd(&video_fd_);
        close_fd(&audio_fd_);
        return fail("cannot start " + program + ": " + std::strerror(fork_errno));
    }
    // The child says why it could not run the program, or nothing once it runs it.
    int child_errno = 0;
    ssize_t n;
    while ((n = read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
    }
    close_fd(&report[0]);
    if (n > 0) {
        kill();
        return fail("cannot start " + program + ": " + std::strerror(child_errno));
    }
    fcntl(video_fd_, F_SETFL, O_NONBLOCK);
    fcntl(audio_fd_, F_SETFL, O_NONBLOCK);
    progress_at_ = steady::now();
    return true;
}

// True when the child used the processor or logged since the last look: it is working.
bool ffmpeg_child::child_busy() {
    const long long ticks = cpu_ticks(pid_);
    struct stat st;
    const long long logged = log_fd_ >= 0 && fstat(log_fd_, &st) == 0 ? st.st_size : 0;
    const bool busy = ticks != last_ticks_ || logged != last_logged_;
    last_ticks_ = ticks;
    last_logged_ = logged;
    return busy;
}

// Called when a wait of a second passed without our bytes moving: false (with the line) once
// the child has neither taken input nor worked for the stall limit.
bool ffmpeg_child::check_stall(const char *what) {
    const steady::time_point now = steady::now();
    if (child_busy()) progress_at_ = now;
    const double idle = std::chrono::duration<double>(now - progress_at_).count();
    // Having logged an error (it logs nothing else) and taking nothing: it gave up.
    if (idle >= 2.0 && last_logged_ > 0) return fail("ffmpeg failed: " + last_message());
    if (idle < stall_seconds()) return true;
    char line[160];
    std::snprintf(line, sizeof line, "ffmpeg %s for %.0f s and did no work; stopped it", what,
                  idle);
    std::string text = line;
    const std::string why = last_message();
    if (!why.empty()) text += " (its last message: " + why + ")";
    return fail(text);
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
        // A second at a time, so that a child that takes nothing is noticed.
        const int ready = poll(fds, n, 1000);
        if (ready < 0) {
            if (errno == EINTR) {
                if (stop != nullptr && *stop) return fail("interrupted");
                continue;
            }
            return fail(std::string("poll: ") + std::strerror(errno));
        }
        if (stop != nullptr && *stop) return fail("interrupted");
        if (ready == 0) {
            if (!check_stall("took no input")) return false;
            continue;
        }
        progress_at_ = steady::now();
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
    if (!ok) {
        kill();
        return false;
    }
    // Its exit, waited for a tenth of a second at a time: an interrupt or a child that makes
    // no progress (an output nobody reads) ends the wait.
    progress_at_ = steady::now();
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (r < 0 && errno != EINTR) {
            const int err = errno;
            kill();
            return fail(std::string("cannot wait for ffmpeg: ") + std::strerror(err));
        }
        if (stop != nullptr && *stop) {
            kill();
            return fail("interrupted");
        }
        poll(nullptr, 0, 100);
        if (std::chrono::duration<double>(steady::now() - progress_at_).count() >= 1.0 &&
            !check_stall("did not finish its file")) {
            kill();
            return false;
        }
    }
    pid_ = -1;
    // Its word is not enough: it exits 0 after failing to write the end of its file (a full
    // disk, the file size limit). It is told to log errors only, so any line is one.
    const std::string why = last_message();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        ok = fail("ffmpeg failed" + (why.empty() ? "" : ": " + why));
    else if (!why.empty())
        ok = fail("ffmpeg reported an error: " + why);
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

namespace {

// The top-level boxes of an mp4 file cover it exactly and include the index (moov) and the
// data (mdat): ffmpeg writes the index last, so a file whose end was not written lacks it.
bool mp4_closed(int fd, off_t size) {
    bool moov = false, mdat = false;
    for (off_t at = 0; at < size;) {
        uint8_t h[16];
        if (pread(fd, h, 8, at) != 8) return false;
        uint64_t len =
            (uint64_t{h[0]} << 24) | (uint64_t{h[1]} << 16) | (uint64_t{h[2]} << 8) | h[3];
        if (len == 1) {
            if (pread(fd, h + 8, 8, at + 8) != 8) return false;
            len = 0;
            for (int i = 8; i < 16; ++i) len = len << 8 | h[i];
        } else if (len == 0) {
            len = static_cast<uint64_t>(size - at);
        }
        if (len < 8 || len > static_cast<uint64_t>(size - at)) return false;
        moov = moov || std::memcmp(h + 4, "moov", 4) == 0;
        mdat = mdat || std::memcmp(h + 4, "mdat", 4) == 0;
        at += static_cast<off_t>(len);
    }
    return moov && mdat;
}

// An EBML variable-length number at `at`; false when it does not fit. `all_ones` is set for
// the "unknown size" a writer leaves until it closes the element.
bool ebml_number(int fd, off_t at, bool keep_marker, uint64_t *value, int *length, bool *all_ones) {
    uint8_t b[8];
    if (pread(fd, b, 1, at) != 1 || b[0] == 0) return false;
    int n = 1;
    while ((b[0] & (0x80 >> (n - 1))) == 0) ++n;
    if (n > 1 && pread(fd, b + 1, static_cast<size_t>(n - 1), at + 1) != n - 1) return false;
    uint64_t v = keep_marker ? b[0] : (b[0] & (0xFFu >> n));
    for (int i = 1; i < n; ++i) v = v << 8 | b[i];
    *value = v;
    *length = n;
    *all_ones = !keep_marker && v == (uint64_t{1} << (7 * n)) - 1;
    return true;
}

// A Matroska file begins with its EBML header and one Segment whose size was written when
// the file was closed, and which ends where the file ends.
bool matroska_closed(int fd, off_t size) {
    uint64_t id, len;
    int n, m;
    bool unknown;
    if (!ebml_number(fd, 0, true, &id, &n, &unknown) || id != 0x1A45DFA3) return false;
    if (!ebml_number(fd, n, false, &len, &m, &unknown) || unknown) return false;
    const off_t segment = n + m + static_cast<off_t>(len);
    if (!ebml_number(fd, segment, true, &id, &n, &unknown) || id != 0x18538067) return false;
    if (!ebml_number(fd, segment + n, false, &len, &m, &unknown) || unknown) return false;
    return segment + n + m + static_cast<off_t>(len) == size;
}

} // namespace

bool ffmpeg_output_complete(capture_format preset, const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && st.st_size > 0 &&
                    (preset == capture_format::archive ? matroska_closed(fd, st.st_size)
                                                       : mp4_closed(fd, st.st_size));
    close(fd);
    return ok;
}
