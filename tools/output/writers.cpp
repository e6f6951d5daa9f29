/*
 * Writes the tools' output files. output_file sends bytes either through a 1 MiB stdio buffer or,
 * for a POSIX pipe or socket reached as "/dev/fd/N", through its own pending_ buffer that drain()
 * hands out under poll(). The first error is kept as "NAME: why", and later calls see failed().
 * wav_writer writes a 44-byte header at start, counts the frames it is given, and on close
 * rewrites the header through patch() when the file is seekable and the count differs from the one
 * announced.
 */
#include "tools/output/writers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#else
#include <climits>
#include <poll.h>
#include <sys/ioctl.h>
#endif

namespace {

// Used for the stdio buffer, for the pipe batch in pending_, and for the pipe size requested.
constexpr size_t kFileBuffer = 1 << 20;

#ifdef _WIN32
// Windows translates line ends unless a file is opened as binary, and has no close-on-exec.
const char *const kWriteMode = "wb";
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_BINARY;

// A descriptor of our own for the stream `fd`, written in binary.
int duplicate_stream(int fd) {
    const int copy = _dup(fd);
    // The copy is switched to binary so that the CRT never translates the bytes written through
    // it.
    if (copy >= 0) _setmode(copy, O_BINARY);
    return copy;
}
#else
// The "e" is the glibc fopen flag for close-on-exec, matching O_CLOEXEC in kCreateFlags.
const char *const kWriteMode = "wbe";
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;

// A descriptor of our own for the stream `fd`.
int duplicate_stream(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
#endif

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// With frames = 1000, data_bytes is 4000 and the RIFF size is 4036. With kWavUnknownFrames, both
// sizes become 0xFFFFFFFF.
void wav_header(uint8_t *h, uint64_t frames) {
    const bool known = frames != kWavUnknownFrames;
    const uint32_t data_bytes = known ? static_cast<uint32_t>(frames * kWavBytesPerFrame) : 0;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, known ? data_bytes + (kWavHeaderBytes - 8) : 0xFFFFFFFFu);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16); // fmt chunk size
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);  // stereo
    put32(h + 24, kWavRate);
    put32(h + 28, kWavRate * kWavBytesPerFrame);
    put16(h + 32, kWavBytesPerFrame);
    put16(h + 34, 16); // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, known ? data_bytes : 0xFFFFFFFFu);
}

} // namespace

std::string output_fault(const std::string &name, const char *what, int err) {
    if (err == EFBIG) return name + ": file size limit reached";
    // An errno of 0 is reported as EIO, so the message always ends with a reason.
    return name + ": " + what + ": " + std::strerror(err != 0 ? err : EIO);
}

// "2.5" gives 2.5. "abc", "5s", "0" and "-1" all fall back to 60. drain() counts whole seconds, so
// 2.5 stops after the third empty wait.
double stall_seconds() {
    const char *env = std::getenv("NITRATE_STALL_SECONDS");
    if (env != nullptr) {
        char *end = nullptr;
        const double v = std::strtod(env, &end);
        if (end != env && *end == '\0' && v > 0) return v;
    }
    return kDefaultStallSeconds;
}

// Only close() drains pending_ and reports errors; the destructor just releases what is still
// open.
output_file::~output_file() {
    if (f_ != nullptr) std::fclose(f_);
    if (pipe_fd_ >= 0) ::close(pipe_fd_);
}

// Hands what is pending to the pipe as fast as its reader takes it: never more than the pipe
// holds at once, so no write blocks, and a second's wait at a time.
bool output_file::drain(const unsigned char *data, size_t size) {
#ifndef _WIN32
    size_t done = 0;
    double idle = 0;
    while (done < size) {
        pollfd p = {pipe_fd_, POLLOUT, 0};
        // Waits at most a second, so that idle grows about one per empty wait.
        const int ready = poll(&p, 1, 1000);
        if (ready < 0) {
            if (errno == EINTR) return fail("cannot write", EINTR); // a signal: the run ends
            return fail("cannot write", errno);
        }
        if (ready == 0) {
            idle += 1;
            if (idle >= stall_seconds()) {
                if (error_.empty())
                    error_ = name_ + ": the reader took nothing for " +
                             std::to_string(static_cast<int>(idle)) + " s; stopped";
                return false;
            }
            continue;
        }
        // As much as the pipe has room for (a write that fits does not block), at least the
        // PIPE_BUF bytes POLLOUT promises.
        size_t room = PIPE_BUF;
        int queued = 0;
        // Example: with a 1 MiB pipe and 200000 bytes queued, room is 848576. When the size or
        // queue is unknown, room stays PIPE_BUF.
        if (pipe_size_ > 0 && ioctl(pipe_fd_, FIONREAD, &queued) == 0 && pipe_size_ > queued)
            room = std::max<size_t>(room, static_cast<size_t>(pipe_size_ - queued));
        const size_t piece = std::min(size - done, room);
        const ssize_t w = ::write(pipe_fd_, data + done, piece);
        if (w < 0) {
            // A shared descriptor may be non-blocking; the loop then polls again.
            if (errno == EAGAIN) continue;
            return fail("cannot write", errno);
        }
        done += static_cast<size_t>(w);
        idle = 0;
    }
#else
    (void)data;
    (void)size;
#endif
    return true;
}

bool output_file::fail(const char *what, int err) {
    if (error_.empty()) error_ = output_fault(name_, what, err);
    return false;
}

int output_descriptor(const std::string &path) {
    static const char kPrefix[] = "/dev/fd/";
    const size_t n = sizeof kPrefix - 1;
    // "/dev/fd/3" gives 3. "/dev/fd/", "/dev/fd/12a" and more than 9 digits give -1, which keeps
    // atoi within int range.
    if (path.compare(0, n, kPrefix) != 0 || path.size() == n || path.size() > n + 9 ||
        path.find_first_not_of("0123456789", n) != std::string::npos)
        return -1;
    return std::atoi(path.c_str() + n);
}

bool output_file::open(const std::string &path, const std::string &shown_name) {
    name_ = shown_name;
    const int stream = output_descriptor(path);
    if (stream >= 0) {
        // Written where the descriptor stands, never reopened or truncated; what is out
        // there cannot be taken back, so the header is never rewritten.
        const int fd = duplicate_stream(stream);
        seekable_ = false;
#ifndef _WIN32
        struct stat st;
        // Only a FIFO or socket takes the pipe path; other streams go through stdio.
        if (fd >= 0 && fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            pipe_fd_ = fd;
            // A pipe as large as our buffer (where allowed): as few waits as a blocking write.
            if (S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kFileBuffer));
            pipe_size_ = S_ISFIFO(st.st_mode) ? fcntl(fd, F_GETPIPE_SZ) : -1;
            pending_.reserve(kFileBuffer);
            return true;
        }
#endif
        f_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (f_ == nullptr) {
            if (fd >= 0) ::close(fd);
            return fail("cannot write", errno);
        }
        std::setvbuf(f_, nullptr, _IOFBF, kFileBuffer);
        return true;
    }
    f_ = std::fopen(path.c_str(), kWriteMode);
    if (f_ == nullptr) return fail("cannot create", errno);
    std::setvbuf(f_, nullptr, _IOFBF, kFileBuffer);
    struct stat st;
    // Only a regular file can be patched; a device path opened by name stays unseekable.
    seekable_ = fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool output_file::open_standard_output() {
    name_ = "-";
    const int fd = duplicate_stream(STDOUT_FILENO);
    f_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (f_ == nullptr) {
        if (fd >= 0) ::close(fd);
        return fail("cannot write", errno);
    }
    std::setvbuf(f_, nullptr, _IOFBF, kFileBuffer);
    seekable_ = false; // what is already out there cannot be taken back
    return true;
}

bool output_file::write(const void *data, size_t bytes) {
    if (pipe_fd_ >= 0 && !failed()) {
        const auto *p = static_cast<const unsigned char *>(data);
        // Example: 1000000 bytes pending plus 60000 new makes 1060000, which is not below 1048576,
        // so both are drained.
        if (pending_.size() + bytes < kFileBuffer) {
            pending_.insert(pending_.end(), p, p + bytes);
            return true;
        }
        // What is pending, then the new bytes straight from the caller.
        const bool ok = drain(pending_.data(), pending_.size()) && drain(p, bytes);
        pending_.clear();
        return ok;
    }
    if (f_ == nullptr || failed()) return false;
    if (bytes != 0 && std::fwrite(data, 1, bytes, f_) != bytes) return fail("cannot write", errno);
    return true;
}

bool output_file::patch(long offset, const void *data, size_t bytes) {
    if (f_ == nullptr || failed()) return false;
    // The flush puts buffered bytes in their place before the seek. The seek back to the end lets
    // later writes append.
    if (std::fflush(f_) != 0) return fail("cannot write", errno);
    if (std::fseek(f_, offset, SEEK_SET) != 0) return fail("cannot seek in it", errno);
    if (!write(data, bytes)) return false;
    if (std::fseek(f_, 0, SEEK_END) != 0) return fail("cannot seek in it", errno);
    return true;
}

bool output_file::close() {
    if (pipe_fd_ >= 0) {
        // After an earlier failure nothing more is sent. A close error is reported only when
        // draining succeeded; otherwise the drain's error stands.
        const bool drained = failed() || drain(pending_.data(), pending_.size());
        pending_.clear();
        const int err = ::close(pipe_fd_) == 0 ? 0 : errno;
        pipe_fd_ = -1;
        if (drained && err != 0) return fail("cannot write", err);
        return !failed();
    }
    if (f_ == nullptr) return !failed();
    // errno is cleared first so that each step's errno can be told apart. A flush error is
    // reported before a close error.
    errno = 0;
    const bool flushed = std::fflush(f_) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(f_) == 0;
    const int close_errno = errno;
    f_ = nullptr;
    if (!flushed) return fail("cannot write", flush_errno);
    if (!closed) return fail("cannot write", close_errno);
    return !failed();
}

bool write_whole_file(const std::string &path, const std::string &shown_name, const void *data,
                      size_t bytes, std::string *error) {
    const int stream = output_descriptor(path);
    // 0666 is narrowed by the umask. With bytes = 0 the file is only created, or truncated.
    const int fd = stream >= 0 ? duplicate_stream(stream) : ::open(path.c_str(), kCreateFlags, 0666);
    if (fd < 0) {
        *error = output_fault(shown_name, "cannot create", errno);
        return false;
    }
    const auto *p = static_cast<const uint8_t *>(data);
    // Loops over partial writes and retries after EINTR.
    while (bytes > 0) {
        const ssize_t w = ::write(fd, p, bytes);
        if (w < 0) {
            if (errno == EINTR) continue;
            *error = output_fault(shown_name, "cannot write", errno);
            ::close(fd);
            return false;
        }
        p += w;
        bytes -= static_cast<size_t>(w);
    }
    if (::close(fd) != 0) {
        *error = output_fault(shown_name, "cannot write", errno);
        return false;
    }
    return true;
}

bool wav_writer::start(uint64_t frames) {
    // Kept so that close() knows whether the header already holds the right sizes.
    announced_ = frames;
    uint8_t h[kWavHeaderBytes];
    wav_header(h, frames);
    return file_.write(h, sizeof h);
}

bool wav_writer::open(const std::string &path, const std::string &shown_name, uint64_t frames) {
    return file_.open(path, shown_name) && start(frames);
}

bool wav_writer::open_standard_output(uint64_t frames) {
    return file_.open_standard_output() && start(frames);
}

bool wav_writer::write(const int16_t *frames, size_t count) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "samples are written in memory order, which must be little-endian");
    frames_ += count;
    return file_.write(frames, count * kWavBytesPerFrame);
}

bool wav_writer::close() {
    // Opened with 1000 frames and given 900, the header is rewritten for 900. A failed patch
    // leaves its error in file_, so close() returns false.
    if (file_.seekable() && !file_.failed() && frames_ != announced_) {
        uint8_t h[kWavHeaderBytes];
        wav_header(h, frames_);
        file_.patch(0, h, sizeof h);
    }
    return file_.close();
}
