#include "tools/output/inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef _WIN32
// Windows has no FIFOs, sockets or close-on-exec, translates line ends unless a file is read
// as binary, and opens no folder as a file.
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#define S_ISSOCK(mode) false
#else
// O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

// What kind of file `st` describes, when it is no regular file: "" for a regular file.
std::string refusal(const struct stat &st, const char *noun) {
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return std::string("is a directory, not a ") + noun;
    return std::string("is ") +
           (S_ISFIFO(st.st_mode)   ? "a FIFO or pipe"
            : S_ISSOCK(st.st_mode) ? "a socket"
                                   : "a device") +
           ", not a " + noun + "; give a regular file";
}

std::string too_long(long long size, size_t max_bytes, const char *bound_words) {
    return "file of " + std::to_string(size) + " bytes is longer than the " +
           std::to_string(max_bytes) + " bytes " + bound_words;
}

// Reads an open regular file of at most max_bytes; the file may grow while it is read.
bool read_bounded(int fd, off_t size, size_t max_bytes, const char *bound_words,
                  std::vector<unsigned char> *bytes, std::string *why) {
    // Room for the size stated plus one byte, so that a file that grew while it was read
    // shows; never more than one byte past the bound.
    const size_t limit = max_bytes + 1;
    bytes->resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes->size()) bytes->resize(std::min(limit, 2 * bytes->size()));
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            *why = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (got > max_bytes) {
            *why = too_long(static_cast<long long>(got), max_bytes, bound_words);
            return false;
        }
    }
    // The spare byte stays allocated: giving it back would copy the whole file.
    bytes->resize(got);
    return true;
}

} // namespace

bool read_input_file(const std::string &path, size_t max_bytes, const char *noun,
                     const char *bound_words, std::vector<unsigned char> *bytes, std::string *why) {
    const int fd = open(path.c_str(), kReadFlags);
    struct stat st;
    if (fd < 0) {
        const int err = errno;
        // A socket cannot be opened at all (nor a folder on Windows); say what it is.
        if ((err == ENXIO || err == EACCES) && stat(path.c_str(), &st) == 0 &&
            (S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode))) {
            *why = refusal(st, noun);
            return false;
        }
        *why = std::string("cannot read: ") + std::strerror(err);
        return false;
    }
    bool ok = false;
    if (fstat(fd, &st) != 0)
        *why = std::strerror(errno);
    else if (!(*why = refusal(st, noun)).empty())
        ok = false;
    else if (st.st_size > static_cast<off_t>(max_bytes))
        *why = too_long(st.st_size, max_bytes, bound_words);
    else {
#ifndef _WIN32
        // Back to blocking reads: a regular file never waits long.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
        ok = read_bounded(fd, st.st_size, max_bytes, bound_words, bytes, why);
    }
    close(fd);
    return ok;
}
