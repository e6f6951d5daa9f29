// The show program's command line, without SDL, so that it is tested alone and every platform's
// entry (demo/main.cpp) reads it the same way. The help text lives here, once.
//
// Without --at, --maker or --help the command line means what it always meant: the display
// flags of show_display_flags and nothing else (other arguments are ignored). With one of them
// every argument must be an option of the list below.
#pragma once

#include <cstddef>
#include <cstdint>

struct show_options {
    bool help = false;
    bool maker = false;    // the maker's mode
    bool at_given = false; // --at: start at a moment
    bool at_by_position = false;
    int32_t at_position = 0; // songpos x 100 + row
    uint32_t at_ms = 0;      // milliseconds of the song
    int display_flags = 0;   // 2: a window, 0: the full screen
};

// Fills *out; false with a one-line message in error (at most `size` bytes) when an option is
// unknown or WHEN cannot be read.
bool show_parse_options(int argc, const char *const *argv, show_options *out, char *error,
                        size_t size);

// WHEN of --at: "1740" (a music position: song position x 100 + row, the row below 64) or
// "2:15.4" (minutes, seconds below 60 and up to three decimals). False when it is neither.
bool show_parse_when(const char *text, bool *by_position, int32_t *position, uint32_t *ms);

// The help text: the options and the maker's keys.
const char *show_usage();
