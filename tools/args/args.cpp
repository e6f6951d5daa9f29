/*
 * Parses a whole decimal number within bounds; the int overload reuses the long one and narrows
 * only after its range check passes.
 */
#include "tools/args/args.h"

#include <cerrno>
#include <cstdlib>

bool parse_int(const char *text, long lo, long hi, long *value) {
    if (text == nullptr || *text == '\0') return false;
    char *end = nullptr;
    // Cleared first so that an overflowing strtol, which sets ERANGE, is told apart from a stale
    // errno.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool parse_int(const char *text, long lo, long hi, int *value) {
    long v = 0;
    if (!parse_int(text, lo, hi, &v)) return false;
    *value = static_cast<int>(v);
    return true;
}
