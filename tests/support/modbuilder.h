// Writes valid tracker module images from a compact description, so tests
// build the small modules they need in code instead of keeping binary files.
//
//   mod_desc m;                       // "M.K.", 4 channels
//   m.order = {0};
//   m.patterns.resize(1);
//   m.patterns[0].set(0, 0, mod_note(24, 1));            // row 0, channel 0: C-2 (period 856),
//   sample 1 m.patterns[0].set(1, 0, mod_fx(0xC, 0x20));          // row 1: set volume 32
//   m.samples.push_back(mod_sample_data(std::vector<int8_t>(64, 100)));
//   std::vector<uint8_t> image = build_mod(m);           // one zero byte follows the samples
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One cell as written in the file: a raw 12-bit period (0 = no note).
struct mod_cell {
    uint16_t period = 0;
    uint8_t sample = 0; // 0..255 (the file can hold any byte; valid modules use 1..31)
    uint8_t effect = 0; // 0..15
    uint8_t param = 0;
};

// A note by its index into row 0 of the period table (0..83), optional sample and command.
mod_cell mod_note(int note_index, int sample = 0, int effect = 0, int param = 0);
// A raw period.
mod_cell mod_period(int period, int sample = 0, int effect = 0, int param = 0);
// A command without a note or sample.
mod_cell mod_fx(int effect, int param);

// 64 rows x up to 32 channels; unset cells are empty.
struct mod_pattern {
    mod_cell cells[64][32];
    mod_pattern &set(int row, int channel, const mod_cell &cell);
};

struct mod_sample {
    std::string name;
    std::vector<int8_t> data; // padded with a zero byte to an even length
    int finetune_byte = 0;    // raw byte (only its low nibble counts)
    int volume_byte = 64;     // raw byte
    int repeat_start_words = 0;
    int repeat_length_words = 1; // 1 word = not looped
    // When >= 0, the header claims this length in words instead of data.size() / 2.
    int length_words_override = -1;
};

mod_sample mod_sample_data(std::vector<int8_t> data, int volume = 64, int finetune = 0);
// `n` bytes of a sawtooth rising from -amplitude over each `period` bytes.
std::vector<int8_t> saw_wave(int n, int period, int amplitude);
// Looped from `start` for `length` bytes (both even).
mod_sample mod_sample_loop(std::vector<int8_t> data, int start, int length, int volume = 64);

struct mod_desc {
    std::string title = "test";
    std::string signature = "M.K."; // any 4 characters
    int channels = 4;               // layout of the patterns written
    std::vector<int> order;         // song positions; the song length is order.size()
    int songlen_override = -1;      // raw song length byte instead of order.size()
    int restart = 0;                // raw restart byte
    // Raw order bytes written after the song (entries order.size()..127); default 0.
    std::vector<std::pair<int, int>> extra_order; // (entry index, pattern number)
    std::vector<mod_pattern> patterns;            // written 0..n-1; must cover every order entry
    std::vector<mod_sample> samples;              // sample 1 first, at most 31
};

// The module image, followed by one zero byte (the byte after the last sample
// must be readable). The returned size includes that byte; mod_size() does not.
std::vector<uint8_t> build_mod(const mod_desc &desc);
size_t mod_size(const mod_desc &desc);

// Byte offsets in an image built from `desc`.
size_t mod_pattern_offset(const mod_desc &desc, int pattern);
size_t mod_sample_offset(const mod_desc &desc, int sample_number);
