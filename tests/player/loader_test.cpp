// Loading module images: header fields, signatures, pattern conversion,
// sample registration, and the refusals and padding of the sized loader.
#include <cstring>
#include <string>

#include "tests/player/player_fixture.h"

namespace {

// Every test starts with the recording driver installed and the player's globals reset, so nothing
// loaded or logged by an earlier test is seen here.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_driver_install();
        reset_player_globals();
    }
};

// Bytes count up from `first`, e.g. bytes_from(10, 50) gives 50..59, so a test can tell from a
// data pointer's first or last byte which sample it reached and where that sample ends.
std::vector<int8_t> bytes_from(int n, int first) {
    std::vector<int8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<int8_t>(first + i);
    return b;
}

// The description has one order entry naming pattern 0 and one empty pattern; the caller adds
// samples and notes.
mod_desc one_pattern(const std::string &signature, int channels) {
    mod_desc d;
    d.signature = signature;
    d.channels = channels;
    d.order = {0};
    d.patterns.resize(1);
    return d;
}

// Each signature's expected channel count must also fix the stride of the pattern cells, so the
// note is placed in the very last cell, where any wrong stride would miss it.
TEST_F(Loader, SignaturesGiveChannelCounts) {
    const struct {
        const char *sig;
        int channels;
    } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"4CHN", 4}, {"FLT4", 4},  {"FLT8", 8}, {"OCTA", 8},
                 {"2CHN", 2}, {"6CHN", 6}, {"8CHN", 8}, {"10CH", 10}, {"32CH", 32}};
    for (const auto &c : cases) {
        mod_desc d = one_pattern(c.sig, c.channels);
        d.patterns[0].set(63, c.channels - 1, mod_note(24, 1));
        d.samples.push_back(mod_sample_data(bytes_from(8, 1)));
        std::vector<uint8_t> img = build_mod(d);
        // The log is cleared before each load because the fixture runs once for all the cases, so
        // the comparison at the end sees only this load's calls.
        fake_driver_clear();
        ASSERT_EQ(pt_takemod(img.data()), 1) << c.sig;
        EXPECT_EQ(pt_channels, c.channels) << c.sig;
        EXPECT_STREQ(pt_modid, c.sig);
        // The last cell of the pattern sits where the layout of all channels puts it,
        // and the sample right after the pattern.
        const pt_cell &last = pt_patterns[0][63 * c.channels + c.channels - 1];
        // Index 63 * channels + channels - 1: for "8CHN" that is 63 * 8 + 7 = 511, the last of 512
        // cells.
        EXPECT_EQ(last.note, 24) << c.sig;
        EXPECT_EQ(last.sample, 1) << c.sig;
        // getsample takes sample number, length, loop start, loop end and a loop flag; a repeat of
        // one word gives end 2 and flag 0, as SampleRegistration shows.
        const calls want = {{sd_op::getsample, {1, 8, 0, 2, 0}},
                            {sd_op::setactivechannels, {c.channels}}};
        EXPECT_EQ(fake_driver_log(), want) << c.sig;
        // The in-place loader hands the driver a pointer into the caller's image, not a copy.
        EXPECT_EQ(fake_driver_log()[0].data,
                  reinterpret_cast<const int8_t *>(img.data() + mod_sample_offset(d, 1)));
    }
}

// pt_channels is set to 4 first so that the 0 checked afterwards shows the failed load cleared it.
TEST_F(Loader, UnknownSignatureFailsWithoutTouchingTheDriver) {
    for (const char *sig : {"\0\0\0\0", "M.K ", "3CHN", "STOP"}) {
        mod_desc d = one_pattern(std::string(sig, 4), 4);
        d.patterns[0].set(0, 0, mod_note(24, 1));
        std::vector<uint8_t> img = build_mod(d);
        const std::vector<uint8_t> before = img;
        pt_channels = 4;
        EXPECT_EQ(pt_takemod(img.data()), 0);
        EXPECT_STREQ(pt_errorstr, "pt_takemod error: unknown module type!");
        EXPECT_EQ(pt_channels, 0);
        EXPECT_TRUE(fake_driver_log().empty());
        // The in-place loader converts cells inside the image itself, so an unchanged image shows
        // the refusal came before any pattern was converted.
        EXPECT_EQ(img, before); // no pattern converted
    }
}

// Restart 126 is kept but 127 and 255 read as 0; volume is capped at 64; finetune keeps only the
// low nibble, so 0x1E gives 14.
TEST_F(Loader, HeaderFields) {
    struct Case {
        int restart, volume, finetune;
        int want_restart, want_volume, want_finetune;
    };
    const Case cases[] = {
        {0, 64, 0, 0, 64, 0},
        {126, 65, 0x1E, 126, 64, 14},
        {127, 200, 0x07, 0, 64, 7},
        {255, 0, 0x0F, 0, 0, 15},
    };
    for (const Case &c : cases) {
        mod_desc d = one_pattern("M.K.", 4);
        d.restart = c.restart;
        d.samples.push_back(mod_sample_data(bytes_from(10, 0), c.volume, c.finetune));
        // Header repeat fields are in words; the loader stores bytes, so 2 words become pt_loops 4
        // and 3 words become pt_loope 6.
        d.samples.back().repeat_start_words = 2;
        d.samples.back().repeat_length_words = 3;
        std::vector<uint8_t> img = build_mod(d);
        ASSERT_EQ(pt_takemod(img.data()), 1);
        EXPECT_EQ(pt_repstart, c.want_restart);
        EXPECT_EQ(pt_svol[1], c.want_volume);
        EXPECT_EQ(pt_finetune[1], c.want_finetune);
        EXPECT_EQ(pt_slen[1], 10);
        EXPECT_EQ(pt_loops[1], 4);
        EXPECT_EQ(pt_loope[1], 6); // the repeat's length, not its end
        EXPECT_EQ(pt_songlen, 1);
    }
}

// The order entry at index 40 lies past the song length of 10, yet it raises the highest pattern
// to 9, so the pattern count is taken over the whole order table.
TEST_F(Loader, OrderEntriesPastTheSongLengthStillCount) {
    mod_desc d = one_pattern("M.K.", 4);
    d.order = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3};
    d.extra_order = {{40, 9}};
    d.patterns.resize(10);
    d.patterns[9].set(0, 0, mod_note(30, 1));
    d.samples.push_back(mod_sample_data(bytes_from(6, 1)));
    std::vector<uint8_t> img = build_mod(d);
    ASSERT_EQ(pt_takemod(img.data()), 1);
    EXPECT_EQ(pt_songlen, 10);
    EXPECT_EQ(pt_lastpattern, 9);
    // Patterns follow the 1084-byte header at 1024 bytes each, 64 rows of 4 channels of 4 bytes,
    // so pattern 9 starts at 1084 + 9 * 1024.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(pt_patterns[9]), img.data() + 1084 + 9 * 1024);
    EXPECT_EQ(pt_patterns[9][0].note, 30);
    // Two calls: one getsample for the only sample, then setactivechannels.
    ASSERT_EQ(fake_driver_log().size(), 2u);
    // Samples start only after all ten patterns, at 1084 + 10 * 1024, because pattern 9 counts.
    EXPECT_EQ(fake_driver_log()[0].data,
              reinterpret_cast<const int8_t *>(img.data() + 1084 + 10 * 1024));
}

TEST_F(Loader, SampleRegistration) {
    mod_desc d = one_pattern("M.K.", 4);
    d.samples.push_back(mod_sample_data(bytes_from(8, 1)));          // 1: no loop (1 word)
    d.samples.push_back(mod_sample_loop(bytes_from(8, 20), 2, 2));   // 2: 1-word repeat: no loop
    d.samples.push_back(mod_sample_loop(bytes_from(8, 40), 2, 4));   // 3: 2 words: loops 2..6
    d.samples.push_back(mod_sample_data({}));                        // 4: empty, takes no bytes
    d.samples.push_back(mod_sample_loop(bytes_from(16, 60), 4, 12)); // 5
    // A repeat length of 0 words also means no loop, and the loop end becomes 0, not 2.
    d.samples[0].repeat_length_words = 0;
    std::vector<uint8_t> img = build_mod(d);
    ASSERT_EQ(pt_takemod(img.data()), 1);
    // Sample 4 is empty and gets no getsample call; sample 5's repeat of 4 and 12 becomes loop
    // start 4 and end 16 with the flag set.
    const calls want = {
        {sd_op::getsample, {1, 8, 0, 0, 0}}, {sd_op::getsample, {2, 8, 2, 4, 0}},
        {sd_op::getsample, {3, 8, 2, 6, 1}}, {sd_op::getsample, {5, 16, 4, 16, 1}},
        {sd_op::setactivechannels, {4}},
    };
    ASSERT_EQ(fake_driver_log(), want);
    // Sample data begins after the header and the single pattern, at 1084 + 1024 = 2108.
    const uint8_t *first = img.data() + 1084 + 1024;
    const int8_t *want_data[] = {
        reinterpret_cast<const int8_t *>(first), reinterpret_cast<const int8_t *>(first + 8),
        reinterpret_cast<const int8_t *>(first + 16), reinterpret_cast<const int8_t *>(first + 24)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fake_driver_log()[i].data, want_data[i]) << i;
    EXPECT_EQ(fake_driver_log()[3].data[0], 60); // sample 5 follows sample 3 directly
}

TEST_F(Loader, PeriodsBecomeNoteIndexes) {
    // Row 0 of the table whatever the sample's finetune; between two entries
    // the higher note; nothing found gives 84.
    const int cases[][2] = {{856, 24}, {855, 25}, {808, 25}, {4000, 0}, {3424, 0},
                            {3423, 1}, {0, 84},   {20, 84},  {27, 84},  {28, 83},
                            {29, 83},  {30, 82},  {113, 59}, {4095, 0}};
    mod_desc d = one_pattern("M.K.", 4);
    int row = 0;
    // Each case goes in its own row of channel 1, so the 14 cases fill rows 0 to 13.
    for (const auto &c : cases) d.patterns[0].set(row++, 1, mod_period(c[0], 0));
    d.samples.push_back(mod_sample_data(bytes_from(8, 1), 64, 5));
    std::vector<uint8_t> img = build_mod(d);
    ASSERT_EQ(pt_takemod(img.data()), 1);
    row = 0;
    for (const auto &c : cases)
        EXPECT_EQ(pt_patterns[0][4 * row++ + 1].note, c[1]) << "period " << c[0];
}

TEST_F(Loader, CellFieldsAreSplitAndRepacked) {
    struct Case {
        int sample, effect, param;
        int want_sample;
    };
    // The sample number's high nibble comes from byte 0, the low one from byte 2.
    const Case cases[] = {{0x1F, 0xE, 0xD3, 31},
                          {0x10, 0x0, 0x00, 16},
                          {0x01, 0xF, 0xFF, 1},
                          // Above 31 (a broken file) reads as no sample.
                          {0x20, 0x3, 0x10, 0},
                          {0xFF, 0xC, 0x40, 0}};
    mod_desc d = one_pattern("M.K.", 4);
    int row = 0;
    for (const Case &c : cases)
        d.patterns[0].set(row++, 2, mod_period(1712, c.sample, c.effect, c.param));
    std::vector<uint8_t> img = build_mod(d);
    ASSERT_EQ(pt_takemod(img.data()), 1);
    row = 0;
    for (const Case &c : cases) {
        const pt_cell &cell = pt_patterns[0][4 * row++ + 2];
        EXPECT_EQ(cell.sample, c.want_sample);
        EXPECT_EQ(cell.note, 12);
        EXPECT_EQ(cell.effect, c.effect);
        EXPECT_EQ(cell.param, c.param);
    }
}

TEST_F(Loader, TuningRowsFallStrictlyAndRepeatTheLastEntry) {
    // Strictly falling periods across indices 0..83 of every row keep the between-two-entries
    // search in PeriodsBecomeNoteIndexes well defined; index 84, the nothing-found result, repeats
    // index 83's period.
    for (int f = 0; f < kTuningRows; ++f) {
        for (int i = 0; i < 83; ++i)
            ASSERT_GT(period(i, f), period(i + 1, f)) << "row " << f << " index " << i;
        EXPECT_EQ(period(84, f), period(83, f));
    }
    EXPECT_EQ(period(24), 856);
    EXPECT_EQ(period(59), 113);
    // The table's largest period sits at index 0 of row 8, not of row 0.
    EXPECT_EQ(period(0, 8), kTuningMaxPeriod);
    int smallest = 100000, largest = 0;
    for (uint16_t p : tuning)
        smallest = std::min<int>(smallest, p), largest = std::max<int>(largest, p);
    EXPECT_EQ(smallest, kTuningMinPeriod);
    EXPECT_EQ(largest, kTuningMaxPeriod);
}

// ------------------------------------------------------------- sized loader

TEST_F(Loader, SizedLoaderRefusesHeadersThatCannotDescribeAModule) {
    // The base is a valid image: one pattern and a 100-byte sample.
    mod_desc good = one_pattern("M.K.", 4);
    good.samples.push_back(mod_sample_data(bytes_from(100, 0)));
    const std::vector<uint8_t> base = build_mod(good);
    // Header plus one pattern is 1084 + 1024 = 2108 bytes, the figure the "patterns cut" message
    // names.
    const size_t body = 1084 + 1024;

    // `edit` changes a copy of the base image; byte 950 is the song length, 952 starts the order
    // table and 1080 holds the signature.
    struct Case {
        const char *what;
        void (*edit)(std::vector<uint8_t> &);
        size_t size; // 0: the whole image
        const char *message_part;
    };
    // "patterns named but absent" needs patterns 0 to 5, 1084 + 6 * 1024 = 7228 bytes, far more
    // than the image holds; "order entry 100" is refused although it lies past the song length of
    // 1.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t> &) {}, 1, "shorter than the 1084-byte header"},
        {"header cut", [](std::vector<uint8_t> &) {}, 1083, "shorter than the 1084-byte header"},
        {"unknown signature", [](std::vector<uint8_t> &b) { b[1080] = 'X'; }, 0,
         "unknown module type!"},
        {"song length 0", [](std::vector<uint8_t> &b) { b[950] = 0; }, 0, "song length is 0"},
        {"song length 129", [](std::vector<uint8_t> &b) { b[950] = 129; }, 0,
         "song length 129 is above 128"},
        {"order entry 128", [](std::vector<uint8_t> &b) { b[952 + 100] = 128; }, 0,
         "order entry 100 names pattern 128"},
        {"patterns cut", [](std::vector<uint8_t> &) {}, body - 1,
         "shorter than its header and patterns 0 to 0 (2108 bytes)"},
        {"patterns named but absent", [](std::vector<uint8_t> &b) { b[952 + 3] = 5; }, 0,
         "shorter than its header and patterns 0 to 5"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> img = base;
        c.edit(img);
        fake_driver_clear();
        // The built image holds one byte past the module, so the whole module is its size minus 1.
        const size_t size = c.size ? c.size : img.size() - 1;
        EXPECT_EQ(pt_takemod_sized(img.data(), size), 0) << c.what;
        EXPECT_NE(std::string(pt_errorstr).find(c.message_part), std::string::npos)
            << c.what << ": " << pt_errorstr;
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ(std::string(pt_errorstr).rfind("pt_takemod error: ", 0), 0u) << c.what;
        EXPECT_EQ(pt_channels, 0) << c.what;
        EXPECT_TRUE(fake_driver_log().empty()) << c.what;
    }
    // The same edits are fine for the in-place loader where they stay inside
    // the tables: song length 0.
    std::vector<uint8_t> img = base;
    // Song length 0 still indexes inside the tables, so the in-place loader accepts it.
    img[950] = 0;
    EXPECT_EQ(pt_takemod(img.data()), 1);
}

// The in-place loader still checks the two fields that would index past its 128-entry tables.
TEST_F(Loader, InPlaceLoaderRefusesPositionsOutsideTheTables) {
    mod_desc d = one_pattern("M.K.", 4);
    std::vector<uint8_t> img = build_mod(d);
    img[950] = 200;
    EXPECT_EQ(pt_takemod(img.data()), 0);
    EXPECT_STREQ(pt_errorstr, "pt_takemod error: song length 200 is above 128");
    img = build_mod(d);
    // The last order entry, index 127, is the one set out of range.
    img[952 + 127] = 255;
    EXPECT_EQ(pt_takemod(img.data()), 0);
    EXPECT_STREQ(pt_errorstr, "pt_takemod error: order entry 127 names pattern 255, above 127");
    EXPECT_TRUE(fake_driver_log().empty());
}

// The sized loader converts and plays from its own copy, keeping the caller's buffer untouched.
TEST_F(Loader, SizedLoaderKeepsItsOwnCopyAndAZeroAfterTheLastSample) {
    mod_desc d = one_pattern("M.K.", 4);
    d.patterns[0].set(0, 0, mod_note(24, 2));
    d.samples.push_back(mod_sample_data(bytes_from(6, 1)));
    d.samples.push_back(mod_sample_loop(bytes_from(10, 50), 0, 10)); // loop ends at the end
    std::vector<uint8_t> file = build_mod(d);
    // This byte lies just past the size handed to the loader.
    file.back() = 0x7F; // the caller's byte after the file: must not be used
    const size_t size = file.size() - 1;
    ASSERT_EQ(pt_takemod_sized(file.data(), size), 1) << pt_errorstr;
    EXPECT_EQ(pt_missing_bytes, 0u);
    EXPECT_EQ(pt_patterns[0][0].note, 24);
    // 856 & 0xFF is 0x58, the raw period's low byte in cell 0, which would change if the loader
    // had converted the caller's bytes.
    EXPECT_EQ(file[1084 + 1], period(24) & 0xFF); // the caller's bytes stay raw
    const calls &log = fake_driver_log();
    ASSERT_EQ(log.size(), 3u);
    const int8_t *s2 = log[1].data;
    // The second sample's pointer is not into the caller's file, so the data was copied.
    EXPECT_NE(reinterpret_cast<const uint8_t *>(s2), file.data() + mod_sample_offset(d, 2));
    // Sample 2 starts right after sample 1's 6 bytes in the copy.
    EXPECT_EQ(log[0].data + 6, s2); // samples stay contiguous
    EXPECT_EQ(s2[9], 59);
    // The loop runs 0..10, so the mixer reads index 10, one past the data; the copy puts a zero
    // there.
    EXPECT_EQ(s2[10], 0); // the byte a loop ending at the sample's end reads
}

// A file cut short still loads; the missing tail of sample data reads as zeros, and
// pt_missing_bytes reports how much was absent.
TEST_F(Loader, TruncatedSamplesLoadAsSilence) {
    mod_desc d = one_pattern("M.K.", 4);
    d.samples.push_back(mod_sample_data(bytes_from(20, 1)));
    d.samples.push_back(mod_sample_data(bytes_from(30, 40)));
    std::vector<uint8_t> file = build_mod(d);
    const size_t full = file.size() - 1;
    struct Case {
        size_t cut;     // bytes removed from the end of the file
        size_t s1_have; // bytes of sample 1 present
        size_t s2_have;
    };
    // Sample 2 is the last 30 bytes: cutting 1 leaves 29, cutting 30 removes it all, and cutting
    // 45 also takes 15 of sample 1's 20 bytes, leaving 5.
    const Case cases[] = {{0, 20, 30}, {1, 20, 29}, {30, 20, 0}, {45, 5, 0}, {50, 0, 0}};
    for (const Case &c : cases) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(full - c.cut));
        // The capacity is asked to match the size, so a read past the cut lands outside the
        // allocation where ASan can see it.
        cut.shrink_to_fit();
        fake_driver_clear();
        ASSERT_EQ(pt_takemod_sized(cut.data(), cut.size()), 1) << pt_errorstr;
        EXPECT_EQ(pt_missing_bytes, c.cut);
        const calls &log = fake_driver_log();
        ASSERT_EQ(log.size(), 3u);
        // The driver gets the header's lengths, not the bytes actually present.
        EXPECT_EQ(log[0].args[1], 20); // the header's lengths are kept
        EXPECT_EQ(log[1].args[1], 30);
        for (size_t i = 0; i < 20; ++i)
            EXPECT_EQ(log[0].data[i], i < c.s1_have ? static_cast<int8_t>(1 + i) : 0) << i;
        for (size_t i = 0; i < 30; ++i)
            EXPECT_EQ(log[1].data[i], i < c.s2_have ? static_cast<int8_t>(40 + i) : 0) << i;
        // The zero after the last sample is still present when that sample was cut.
        EXPECT_EQ(log[1].data[30], 0);
    }
}

TEST_F(Loader, SizedLoaderMakesEveryLoopReachableByteReadable) {
    // A header whose repeat runs far past the sample and past the file: the
    // mixer reads up to the loop end, so the copy must hold those bytes.
    mod_desc d = one_pattern("M.K.", 4);
    d.samples.push_back(mod_sample_loop(bytes_from(8, 1), 4, 4));
    // 30000 words put the loop start at byte 60000 and 1000 words make the end 62000, far past the
    // 8 data bytes.
    d.samples[0].repeat_start_words = 30000;
    d.samples[0].repeat_length_words = 1000;
    std::vector<uint8_t> file = build_mod(d);
    ASSERT_EQ(pt_takemod_sized(file.data(), file.size() - 1), 1);
    const calls &log = fake_driver_log();
    ASSERT_EQ(log[0].args, (std::vector<int64_t>{1, 8, 60000, 62000, 1}));
    int sum = 0;
    for (int i = 0; i <= 62000; ++i) sum += log[0].data[i]; // readable (checked under ASan)
    // Everything past the 8 data bytes is zero in the copy, so the sum is just 1 to 8.
    EXPECT_EQ(sum, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
}

} // namespace
