/*
 * Reads a key script: one press per line, a time in milliseconds then a key, with '#' starting a
 * comment. load_key_script reads the file under a size limit and passes its text to
 * parse_key_script. The parser stops at the first bad line with a message naming that line, and
 * returns the presses sorted by time. The output vector is written only when the whole text
 * parses.
 */
#include "tools/capture/keys.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "demo/show.h"
#include "tools/args/args.h"
#include "tools/output/inputs.h"

namespace {

constexpr long kMaxKeyCode = 65535;
constexpr unsigned long kMaxMs = 0x7fffffffUL;

bool key_code(std::string name, int *code) {
    static const struct {
        const char *name;
        int code;
    } kNames[] = {{"return", kKeyReturn}, {"enter", kKeyReturn}, {"escape", kKeyEscape},
                  {"esc", kKeyEscape},    {"space", kKeySpace},  {"up", kKeyUp},
                  {"down", kKeyDown},     {"f1", kKeyF1},        {"f2", kKeyF2},
                  {"f3", kKeyF3},         {"f4", kKeyF4}};
    // Names match in any case, so "ESC" and "Esc" both give kKeyEscape.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto &k : kNames)
        if (name == k.name) {
            *code = k.code;
            return true;
        }
    // A name not in the table is read as a key code from 0 to 65535, e.g. "13".
    return parse_int(name.c_str(), 0, kMaxKeyCode, code);
}

} // namespace

bool parse_key_script(const std::string &text, std::vector<key_press> *keys, std::string *error) {
    std::vector<key_press> out;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string time, key, extra;
        // A line that is empty or holds only a comment is skipped, but it is still counted, so
        // messages name the file's own line numbers.
        if (!(words >> time)) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!(words >> key)) {
            *error = where + "a time needs a key after it";
            return false;
        }
        if (words >> extra) {
            *error = where + "unexpected '" + extra + "'";
            return false;
        }
        char *end = nullptr;
        errno = 0;
        const unsigned long ms = std::strtoul(time.c_str(), &end, 10);
        // strtoul turns "-1" into a huge value instead of failing, hence the sign test. "12ms"
        // fails on the trailing text, and values beyond kMaxMs or beyond unsigned long are
        // refused.
        if (time[0] == '-' || *end != '\0' || errno != 0 || ms > kMaxMs) {
            *error = where + "'" + time + "' is not a time in milliseconds";
            return false;
        }
        int code = 0;
        if (!key_code(key, &code)) {
            *error = where + "unknown key '" + key + "'";
            return false;
        }
        out.push_back({static_cast<uint32_t>(ms), code});
    }
    // Same-time presses keep the order of the file.
    std::stable_sort(out.begin(), out.end(),
                     [](const key_press &a, const key_press &b) { return a.ms < b.ms; });
    *keys = out;
    return true;
}

bool load_key_script(const std::string &path, std::vector<key_press> *keys, std::string *error) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!read_input_file(path, kMaxKeyScriptBytes, "key file", "a key file may have", &bytes,
                         &why)) {
        *error = path + ": " + why;
        return false;
    }
    if (!parse_key_script(std::string(bytes.begin(), bytes.end()), keys, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}
