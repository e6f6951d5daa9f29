/*
 * The desktop side of the system calls: messages go to standard error, text goes to standard
 * output, and peak memory is getrusage's maximum resident set.
 */
#include "demo/process.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

void process_message(const char *what) {
    std::fprintf(stderr, "nitrate: %s\n", what);
}

bool process_show_text(const char *text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

bool process_is_help(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

long process_peak_memory_kb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
