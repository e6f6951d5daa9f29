// The committed music module against the format the show's catalogue fixes,
// the rules its samples keep, and the choreography its rows carry.
#include "module_file.h"

#include "content/assetgen.h"
#include "content/music/music.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace music_test;

namespace {

const ModuleFile &module() {
    static const ModuleFile m = read_module(NITRATE_MUSIC_MODULE);
    return m;
}

// Sample numbers that hit: kick, snare, clap, crash, toms, the boom, stabs, bells and the
// sweeps (hats do not count).
const std::set<int> kHitSamples = {music::kKick, music::kSnare, music::kClap,  music::kCrash,
                                   music::kTom,  music::kBoom,  music::kRiser, music::kDowner,
                                   music::kStab, music::kBell};

bool hit_on(const ModuleFile &m, int pos, int row) {
    for (int c = 0; c < kChannels; ++c) {
        RawCell cell = m.cell(m.pattern_at(pos), row, c);
        if (cell.period && kHitSamples.count(cell.sample)) return true;
    }
    return false;
}

} // namespace

TEST(MusicModule, HasTheCataloguedLayout) {
    const ModuleFile &m = module();
    ASSERT_EQ(m.bytes.size(), 731764u);
    EXPECT_EQ(m.signature, "M.K.");
    EXPECT_EQ(m.song_length, 19);
    EXPECT_EQ(m.restart, 0);
    EXPECT_EQ(m.stored_patterns, 18); // highest order entry 17, entries past the song are 0
    EXPECT_EQ(m.sample_bytes, 712248);
    EXPECT_EQ(kHeaderBytes + 18 * kPatternBytes + m.sample_bytes, (long)m.bytes.size());
    for (const SampleInfo &s : m.samples) {
        EXPECT_LE(s.volume, 64) << s.name;
        if (s.looped()) {
            EXPECT_LE(s.loop_start + s.loop_length, s.length) << s.name;
        }
    }
}

TEST(MusicModule, PlaysEverySampleItHolds) {
    const ModuleFile &m = module();
    std::set<int> played, named_anywhere;
    for (int pos = 0; pos < m.song_length; ++pos)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kChannels; ++c) {
                RawCell cell = m.cell(m.pattern_at(pos), r, c);
                if (cell.sample) played.insert(cell.sample);
            }
    for (int p = 0; p < m.stored_patterns; ++p)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kChannels; ++c)
                if (int s = m.cell(p, r, c).sample) named_anywhere.insert(s);
    for (const SampleInfo &s : m.samples) {
        if (s.length > 0) {
            EXPECT_TRUE(played.count(s.number)) << s.name << " is never played";
        }
    }
    for (int s : named_anywhere) {
        ASSERT_LE(s, 31);
        EXPECT_GT(m.samples[s - 1].length, 0) << "a cell names empty sample " << s;
        EXPECT_TRUE(played.count(s)) << "sample " << s << " is only in unused patterns";
    }
}

// A stored pattern the song never plays is dead weight in a file of fixed size,
// and one stored twice is a repeat that was meant to differ: every stored
// pattern is played, each holds notes, and no two are the same.
TEST(MusicModule, PlaysEveryStoredPatternAndEachDiffers) {
    const ModuleFile &m = module();
    std::set<int> named(m.order.begin(), m.order.begin() + m.song_length);
    for (int p = 0; p < m.stored_patterns; ++p) {
        EXPECT_TRUE(named.count(p)) << "pattern " << p << " is never played";
        int notes = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kChannels; ++c) notes += m.cell(p, r, c).period != 0;
        EXPECT_GE(notes, 4) << "pattern " << p;
        const size_t a = kHeaderBytes + (size_t)p * kPatternBytes;
        for (int q = 0; q < p; ++q) {
            const size_t b = kHeaderBytes + (size_t)q * kPatternBytes;
            EXPECT_FALSE(std::equal(m.bytes.begin() + a, m.bytes.begin() + a + kPatternBytes,
                                    m.bytes.begin() + b))
                << "patterns " << q << " and " << p << " are the same";
        }
    }
}

// The mixer plays a loop as bytes loop_start + 1 .. loop_end and then jumps back
// to loop_start + 1; it reads the byte at loop_end, so that byte must lie inside
// the sample, and the jump must be no bigger than the loop's own steps.
TEST(MusicModule, LoopsJoinWithoutAClick) {
    int loops = 0;
    for (const SampleInfo &s : module().samples) {
        if (!s.looped()) continue;
        ++loops;
        const int end = s.loop_start + s.loop_length;
        ASSERT_LT(end, s.length) << s.name;
        int steepest = 0;
        for (int i = s.loop_start + 1; i < end; ++i)
            steepest = std::max(steepest, std::abs(s.data[i + 1] - s.data[i]));
        EXPECT_LE(std::abs(s.data[s.loop_start + 1] - s.data[end]), steepest) << s.name;
        // A player that loops loop_start .. loop_end - 1 meets the same join.
        EXPECT_LE(std::abs(s.data[s.loop_start] - s.data[end]), 1) << s.name;
    }
    EXPECT_GE(loops, 3);
}

// A finished one-shot leaves the mixer adding its first byte on every frame, so
// that byte is silence; one-shots end faded out. No sample is padded with
// digital silence: once a sample has begun, no run of zero bytes lasts longer
// than about 30 ms at C-3 (decays end in noise of +-1, not in a block of zeros).
TEST(MusicModule, OneShotsStartSilentAndNothingIsPaddedWithSilence) {
    constexpr int kLongestZeroRun = 512;
    for (const SampleInfo &s : module().samples) {
        if (s.length == 0) continue;
        EXPECT_EQ(s.data[0], 0) << s.name;
        if (!s.looped()) {
            EXPECT_LE(std::abs(s.data.back()), 2) << s.name;
        }
        int run = 0, longest = 0;
        bool begun = false;
        for (int8_t v : s.data) {
            begun |= v != 0;
            run = begun && v == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, kLongestZeroRun) << s.name;
    }
}

// The timeline reads the music position as song position x 100 + row, one row
// every 120 ms; speed or tempo changes, jumps, breaks, loops and pattern delays
// would move every later event.
TEST(MusicModule, KeepsSpeedSixTempo125AndPlaysStraightThrough) {
    const ModuleFile &m = module();
    for (int pos = 0; pos < m.song_length; ++pos)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kChannels; ++c) {
                RawCell cell = m.cell(m.pattern_at(pos), r, c);
                bool moves_time =
                    cell.effect == 0xB || cell.effect == 0xD || cell.effect == 0xF ||
                    (cell.effect == 0xE && (cell.param >> 4 == 6 || cell.param >> 4 == 0xE));
                EXPECT_FALSE(moves_time) << "position " << pos << " row " << r << " channel " << c;
            }
}

// Rows where the choreography changes the picture and the music must hit.
TEST(MusicModule, HitsWhereThePictureChanges) {
    struct Event {
        int pos, row;
        const char *what;
    };
    const Event events[] = {
        {1, 0, "text strip"},       {1, 32, "text strip"},      {1, 48, "drums step in"},
        {2, 0, "tunnel"},           {3, 32, "film strip"},      {3, 48, "slow clip"},
        {3, 60, "fast clip"},       {4, 0, "new section"},      {4, 31, "break"},
        {4, 40, "trails"},          {5, 2, "reversal"},         {5, 16, "reversal"},
        {5, 34, "reversal"},        {5, 60, "reversal"},        {6, 31, "break"},
        {6, 40, "trails"},          {8, 0, "film strip"},       {8, 16, "blur"},
        {8, 32, "film strip"},      {8, 38, "text flash"},      {9, 38, "text flash"},
        {7, 31, "clip change"},     {9, 48, "fast clip"},       {10, 32, "clip restart"},
        {12, 31, "tunnel dip"},     {12, 40, "tunnel flicker"}, {12, 42, "tunnel flicker"},
        {12, 44, "tunnel flicker"}, {13, 2, "reversal"},        {14, 38, "text flash"},
        {15, 38, "text flash"},     {16, 0, "blocks"},          {16, 32, "clip restart"},
        {18, 0, "the end"},
    };
    for (const Event &e : events)
        EXPECT_TRUE(hit_on(module(), e.pos, e.row))
            << "no hit at position " << e.pos << " row " << e.row << " (" << e.what << ")";
    // The clip restarts on every one of these rows.
    for (int pos : {11, 17})
        for (int row : {1, 2, 3, 32, 33, 34, 35, 36})
            EXPECT_TRUE(hit_on(module(), pos, row)) << "stutter at " << pos << "," << row;
}

// The breaks are breaks: no drum between rows 32 and 39 of positions 4 and 6; and
// nothing new starts in position 18 after row 24, so it can die away by row 41.
TEST(MusicModule, BreaksAndTheEndingStayQuiet) {
    const ModuleFile &m = module();
    for (int pos : {4, 6})
        for (int row = 32; row < 40; ++row)
            EXPECT_FALSE(m.cell(m.pattern_at(pos), row, 0).period) << pos << "," << row;
    for (int row = 25; row < kRows; ++row)
        for (int c = 0; c < kChannels; ++c)
            EXPECT_EQ(m.cell(m.pattern_at(18), row, c).period, 0) << "row " << row;
}

// The drums weigh against each other as the score plays them: each one's first
// 100 ms (its bytes at the rate its written C-3 plays them, at its default
// volume), in dB of full scale. A snare more than about 5 dB under the kick
// reads as a tick beside it rather than a backbeat; a hat louder than the
// snare would cover it.
namespace {
double first_100ms_db(const SampleInfo &s) {
    const double rate = music::kBaseRate * (1 << music::octaves_up(s.number));
    const int n = std::min((int)s.data.size(), (int)(0.1 * rate));
    double acc = 0;
    for (int i = 0; i < n; ++i) acc += (double)s.data[i] * s.data[i];
    const double rms = std::sqrt(acc / (0.1 * rate)) / 128.0 * s.volume / 64.0;
    return 20 * std::log10(rms + 1e-12);
}
} // namespace

TEST(MusicModule, DrumsWeighAgainstEachOther) {
    const ModuleFile &m = module();
    struct Pair {
        int louder, quieter;
        double lo, hi; // louder minus quieter, dB
    };
    const Pair pairs[] = {
        {music::kKick, music::kSnare, -5.0, 5.0}, // the backbeat has a body
        {music::kSnare, music::kHat, 0.0, 20.0},  // the hat sits under the snare
        {music::kKick, music::kHat, 0.0, 20.0},
    };
    for (const Pair &p : pairs) {
        const SampleInfo &a = m.samples[p.louder - 1], &b = m.samples[p.quieter - 1];
        const double da = first_100ms_db(a), db = first_100ms_db(b);
        EXPECT_GE(da - db, p.lo) << a.name << " " << da << " dB, " << b.name << " " << db << " dB";
        EXPECT_LE(da - db, p.hi) << a.name << " " << da << " dB, " << b.name << " " << db << " dB";
    }
}

// The generator is deterministic and the committed file is its output.
TEST(MusicGenerator, RegeneratesTheCommittedModule) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("music_gen_" + std::to_string(getpid()));
    const fs::path dir_a = base / "a", dir_b = base / "b";
    fs::create_directories(dir_a);
    fs::create_directories(dir_b);
    ASSERT_EQ(assetgen_music(dir_a.c_str()), 0);
    ASSERT_EQ(assetgen_music(dir_b.c_str()), 0);
    ModuleFile first = read_module((dir_a / "formula3.mod").c_str());
    ModuleFile second = read_module((dir_b / "formula3.mod").c_str());
    fs::remove_all(base);
    ASSERT_EQ(first.bytes.size(), 731764u);
    EXPECT_TRUE(first.bytes == second.bytes);
    EXPECT_TRUE(first.bytes == module().bytes)
        << "data/assets/formula3.mod is not what the generator writes: run assetgen music";
}
