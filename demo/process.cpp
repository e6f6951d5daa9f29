#include "demo/process.h"

#include <sys/resource.h>

#include <cstdio>

void process_message(const char *what) {
    std::fprintf(stderr, "nitrate: %s\n", what);
}

long process_peak_memory_kb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
