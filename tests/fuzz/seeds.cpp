// Writes the seed corpora of the two fuzz targets:
//   fuzz_seeds MODULE_DIR CLIP_DIR
// Modules come from the tests' module builder: every command and extended
// command with a spread of parameters, every signature of the loader's table
// and some it does not know, header values beyond the tables, samples whose
// headers disagree with their data, odd periods and sample numbers, and files
// cut short at every part of the layout. Clips: empty, short, exact and
// ragged sizes with a few bit patterns.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/modbuilder.h"

namespace fs = std::filesystem;

namespace {

int written = 0;

void write(const fs::path &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / name).string().c_str());
        std::exit(1);
    }
    ++written;
}

std::vector<int8_t> wave(int n, int step) {
    std::vector<int8_t> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) d[static_cast<size_t>(i)] = static_cast<int8_t>((i * step) & 0xFF);
    return d;
}

// Two patterns, two samples (looped and one-shot), notes in every channel of
// row 0 and a few more rows, so that every command finds a playing voice.
mod_desc base(int channels = 4, const std::string &signature = "M.K.") {
    mod_desc m;
    m.signature = signature;
    m.channels = channels;
    m.order = {0, 1, 0};
    m.patterns.resize(2);
    for (int c = 0; c < channels; ++c) {
        m.patterns[0].set(0, c, mod_note(24 + (c * 5) % 36, 1 + c % 2));
        m.patterns[1].set(8, c, mod_note(36 - c % 12, 2 - c % 2));
    }
    m.patterns[0].set(16, 0, mod_note(30, 2));
    m.patterns[1].set(32, 1, mod_note(12, 1));
    m.samples.push_back(mod_sample_loop(wave(128, 7), 32, 64, 48));
    m.samples.push_back(mod_sample_data(wave(96, 13), 64, 0x0D));
    return m;
}

// Every command with a spread of parameters, on rows with and without a note.
void command_modules(const fs::path &dir) {
    const int params[] = {0x00, 0x01, 0x0F, 0x10, 0x37, 0x80, 0xF0, 0xFF};
    for (int e = 0; e <= 0xF; ++e) {
        if (e == 0xE) continue;
        for (int p : params) {
            mod_desc m = base();
            m.patterns[0].set(0, 0, mod_note(24, 1, e, p));
            m.patterns[0].set(1, 1, mod_fx(e, p));
            m.patterns[0].set(2, 2, mod_note(40, 2, e, p));
            m.patterns[1].set(9, 3, mod_fx(e, p));
            char name[32];
            std::snprintf(name, sizeof name, "cmd_%X_%02X.mod", e, p);
            write(dir, name, build_mod(m));
        }
    }
    // Extended commands E0x..EFx.
    for (int x = 0; x <= 0xF; ++x) {
        for (int y : {0x0, 0x1, 0x3, 0xF}) {
            mod_desc m = base();
            m.patterns[0].set(0, 0, mod_note(24, 1, 0xE, x << 4 | y));
            m.patterns[0].set(4, 1, mod_fx(0xE, x << 4 | y));
            m.patterns[0].set(6, 2, mod_note(50, 2, 0xE, x << 4 | y));
            char name[32];
            std::snprintf(name, sizeof name, "ecmd_%X%X.mod", x, y);
            write(dir, name, build_mod(m));
        }
    }
}

// Commands that move the song: loops, breaks and jumps in combination.
void song_move_modules(const fs::path &dir) {
    {
        mod_desc m = base();
        m.patterns[0].set(4, 0, mod_fx(0xE, 0x60)).set(6, 1, mod_fx(0xE, 0x62));
        m.patterns[0].set(7, 2, mod_fx(0xE, 0x61)).set(8, 3, mod_fx(0xD, 0x99));
        m.patterns[1].set(2, 0, mod_fx(0xB, 0x7F)).set(2, 1, mod_fx(0xD, 0x63));
        m.patterns[1].set(3, 0, mod_fx(0xE, 0xEF));
        write(dir, "song_moves.mod", build_mod(m));
    }
    {
        mod_desc m = base();
        m.patterns[0].set(0, 0, mod_fx(0xF, 0x01)).set(1, 0, mod_fx(0xF, 0xFF));
        m.patterns[0].set(2, 1, mod_fx(0xF, 0x20)).set(3, 1, mod_fx(0xB, 0x00));
        write(dir, "tempo_extremes.mod", build_mod(m));
    }
}

// Signatures: the whole table with the matching layout, and unknown ones.
void signature_modules(const fs::path &dir) {
    const struct {
        const char *sig;
        int channels;
    } sigs[] = {{"2CHN", 2},  {"4CHN", 4}, {"M!K!", 4}, {"FLT4", 4},  {"FLT8", 8},
                {"OCTA", 8},  {"6CHN", 6}, {"8CHN", 8}, {"10CH", 10}, {"16CH", 16},
                {"32CH", 32}, {"STOP", 4}, {"XXXX", 4}, {"M.K ", 4},  {"3CHN", 4}};
    for (const auto &s : sigs) {
        mod_desc m = base(s.channels, s.sig);
        std::string name = std::string("sig_") + s.sig + ".mod";
        for (char &c : name)
            if (c == ' ' || c == '!' || c == '.') c = '_';
        write(dir, name, build_mod(m));
    }
    {
        mod_desc m = base();
        m.signature = std::string(4, '\0');
        write(dir, "sig_zero.mod", build_mod(m));
        // A 4-channel layout under an 8-channel signature: the patterns read
        // run into the samples and past the end of the file.
        m = base(4, "8CHN");
        write(dir, "sig_8ch_4ch_layout.mod", build_mod(m));
    }
}

// Header values beyond the tables.
void header_modules(const fs::path &dir) {
    for (int songlen : {0, 1, 127, 128, 129, 255}) {
        mod_desc m = base();
        m.songlen_override = songlen;
        write(dir, "songlen_" + std::to_string(songlen) + ".mod", build_mod(m));
    }
    for (int restart : {2, 3, 126, 127, 200}) {
        mod_desc m = base();
        m.restart = restart;
        write(dir, "restart_" + std::to_string(restart) + ".mod", build_mod(m));
    }
    for (int entry : {5, 9, 128, 200, 255}) {
        mod_desc m = base();
        m.extra_order = {{40, entry}};
        write(dir, "order_" + std::to_string(entry) + ".mod", build_mod(m));
    }
}

// Samples whose header disagrees with the data.
void sample_modules(const fs::path &dir) {
    {
        struct sample_case {
            const char *name;
            int length_words, start_words, repeat_words;
        };
        const sample_case cases[] = {{"loop_past_end", -1, 40, 60},
                                     {"loop_start_past_end", -1, 100, 2},
                                     {"repeat_0", -1, 0, 0},
                                     {"repeat_1", -1, 0, 1},
                                     {"repeat_2", -1, 0, 2},
                                     {"loop_ffff", -1, 0xFFFF, 0xFFFF},
                                     {"length_longer_than_file", 30000, 0, 1},
                                     {"length_0_looped", 0, 0, 32},
                                     {"length_1", 1, 0, 1},
                                     {"length_ffff_looped", 0xFFFF, 0x7000, 0x8000}};
        for (const sample_case &c : cases) {
            mod_desc m = base();
            m.samples[0].length_words_override = c.length_words;
            m.samples[0].repeat_start_words = c.start_words;
            m.samples[0].repeat_length_words = c.repeat_words;
            write(dir, std::string("sample_") + c.name + ".mod", build_mod(m));
        }
        mod_desc m = base();
        m.samples[0].volume_byte = 200;
        m.samples[1].finetune_byte = 0x1E;
        for (int s = 2; s < 31; ++s) m.samples.push_back(mod_sample_data(wave(2, 1)));
        write(dir, "samples_31.mod", build_mod(m));
    }
}

// Odd cells: periods off the table, sample numbers above 31 and unused.
void odd_cell_modules(const fs::path &dir) {
    {
        mod_desc m = base();
        int row = 0;
        for (int period : {0, 1, 20, 27, 28, 113, 855, 856, 3424, 3628, 4000, 0xFFF})
            m.patterns[0].set(row++, 0, mod_period(period, 1, 0x3, 0x10));
        m.patterns[0].set(20, 1, mod_note(24, 32)).set(21, 1, mod_note(24, 255));
        m.patterns[0].set(22, 2, mod_note(24, 5, 0x9, 0xFF)).set(23, 3, mod_fx(0x0, 0x37));
        write(dir, "odd_cells.mod", build_mod(m));
    }
}

// Files cut short at every part of the layout.
void cut_modules(const fs::path &dir) {
    const std::vector<uint8_t> full = build_mod(base());
    const size_t patterns_end = mod_sample_offset(base(), 1);
    const size_t cuts[] = {0,
                           1,
                           20,
                           949,
                           950,
                           951,
                           1079,
                           1083,
                           1084,
                           1085,
                           1084 + 512,
                           patterns_end - 1,
                           patterns_end,
                           patterns_end + 50,
                           full.size() - 2};
    for (size_t cut : cuts) {
        if (cut >= full.size()) continue;
        write(dir, "cut_" + std::to_string(cut) + ".mod",
              std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
    }
}

void modules(const fs::path &dir) {
    write(dir, "plain.mod", build_mod(base()));
    command_modules(dir);
    song_move_modules(dir);
    signature_modules(dir);
    header_modules(dir);
    sample_modules(dir);
    odd_cell_modules(dir);
    cut_modules(dir);
}

void clips(const fs::path &dir) {
    constexpr size_t kFrame = 8000;
    const size_t sizes[] = {0, 1, kFrame - 1, kFrame, kFrame + 1, 2 * kFrame + 1, 3 * kFrame};
    for (size_t n : sizes) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 37) ^ (i / kFrame));
        write(dir, "size_" + std::to_string(n) + ".raw", bytes);
    }
    std::vector<uint8_t> lit(2 * kFrame, 0xFF);
    write(dir, "lit_2.raw", lit);
    std::vector<uint8_t> stripes(4 * kFrame);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i / 40) % 2 ? 0xAA : 0x0F;
    write(dir, "stripes_4.raw", stripes);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE_DIR CLIP_DIR\n", argv[0]);
        return 2;
    }
    const fs::path module_dir(argv[1]), clip_dir(argv[2]);
    std::error_code ec;
    fs::create_directories(module_dir, ec);
    fs::create_directories(clip_dir, ec);
    if (!fs::is_directory(module_dir) || !fs::is_directory(clip_dir)) {
        std::fprintf(stderr, "fuzz_seeds: cannot create the output directories\n");
        return 1;
    }
    modules(module_dir);
    clips(clip_dir);
    std::printf("%d seeds written\n", written);
    return 0;
}
