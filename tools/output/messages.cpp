/*
 * Each tool's entry runs through tool_main, which first reopens any closed standard descriptor on
 * /dev/null, then calls `run`, turning an out-of-memory exception into status 1. Last it flushes
 * standard output, so a failed write becomes an error message and a nonzero status. Messages go to
 * stderr with control bytes escaped.
 */
#include "tools/output/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

std::string printable_text(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 32 and 127 become \xNN (a newline, 10, becomes "\x0a"), so a message stays
        // on one line; bytes above 127 pass unchanged.
        if (b < 32 || b == 127) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", b);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

void tool_message(const char *program, const std::string &line) {
    std::fprintf(stderr, "%s: %s\n", program, printable_text(line).c_str());
}

void guard_standard_descriptors() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a descriptor reported closed (EBADF) is filled; open() takes the lowest free
        // number, so later files cannot land on 0-2.
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int n = open("/dev/null", O_RDONLY);
        if (n >= 0 && n != fd) {
            dup2(n, fd);
            close(n);
        }
    }
#endif
}

int finish_standard_output(const char *program, int status) {
    // Cleared so that a failure that sets no errno is reported as EIO.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (flushed) return status;
    const int err = errno != 0 ? errno : EIO;
    tool_message(program, std::string("standard output: cannot write: ") + std::strerror(err));
    // A failed write turns success into 1; an existing failure status is kept.
    return status != 0 ? status : 1;
}

int tool_main(const char *program, int (*run)(int argc, char **argv), int argc, char **argv) {
    guard_standard_descriptors();
    int status;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc &) {
        // The address space limit (ulimit -v) or the machine's.
        tool_message(program, "out of memory: this run needs more memory than the process may "
                               "have (see ulimit -v); nothing was written");
        status = 1;
    }
    return finish_standard_output(program, status);
}
