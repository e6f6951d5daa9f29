// A plain reader of a 4-channel module file for the music tests: header
// fields, sample headers with their data, and the raw cells of every stored
// pattern. It checks nothing; the tests do.
#pragma once

#include "sound/mixer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace music_test {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kHeaderBytes = 1084;
constexpr int kPatternBytes = kChannels * kRows * 4;
constexpr double kRowSeconds = 6 * 882.0 / kMixDefaultRate; // speed 6 at 125 BPM
constexpr int kRowFrames = 6 * 882;

struct SampleInfo {
    int number = 0; // 1..31
    std::string name;
    int length = 0; // bytes
    int finetune = 0;
    int volume = 0;
    int loop_start = 0;  // bytes
    int loop_length = 0; // bytes
    std::vector<int8_t> data;
    bool looped() const { return loop_length > 2; }
};

struct RawCell {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

struct ModuleFile {
    std::vector<uint8_t> bytes;
    std::string signature;
    int song_length = 0;
    int restart = 0;
    std::vector<int> order;          // all 128 entries
    int stored_patterns = 0;         // highest order entry + 1
    std::vector<SampleInfo> samples; // 31 headers
    long sample_bytes = 0;           // sum of the lengths in the headers

    const RawCell cell(int pattern, int row, int channel) const;
    // Pattern played at song position pos.
    int pattern_at(int pos) const { return order[pos]; }
};

// Reads the file; an empty `bytes` when it cannot be read.
ModuleFile read_module(const char *path);

} // namespace music_test
