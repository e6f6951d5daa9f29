// Key presses replayed at given times of the virtual clock (--keys FILE).
//
// One press per line: the time in milliseconds since the music started, then the key, by
// name (return, escape, space, up, down, f1 to f4, case ignored) or as an SDL key code.
// '#' starts a comment; blank lines are skipped. The lines need not be in order. A key is
// taken by the first frame rendered at or after its time, as a real key press would be.
//
//   # restart the clip at 12.5 s, reverse it at 13 s, blur one frame at 20 s
//   12500 return
//   13000 space
//   20000 f2
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct key_press {
    uint32_t ms;
    int code;
};

// Parses the text of a key file; false with "LINE: reason" in *error.
bool parse_key_script(const std::string &text, std::vector<key_press> *keys, std::string *error);
// The longest key file read: some eighty thousand presses.
constexpr size_t kMaxKeyScriptBytes = 1 << 20;
// Reads a key file: a regular file of at most kMaxKeyScriptBytes; false with one line "PATH:
// why" (a FIFO, a device or a folder is refused before anything is read).
bool load_key_script(const std::string &path, std::vector<key_press> *keys, std::string *error);
