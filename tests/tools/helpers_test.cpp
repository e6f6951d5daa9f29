// The tools' shared helpers: wav_parse reads what wav_writer writes (sizes known, or a
// stream's "unknown" sizes) and refuses what is no 16-bit PCM WAV; parse_int takes a whole
// number in range and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tool_support.h"
#include "tools/args/args.h"
#include "tools/output/wav_read.h"
#include "tools/output/writers.h"

namespace {

const std::vector<int16_t> kFrames = {1, -1, 32767, -32768, 258, -259}; // three stereo frames

// What wav_writer puts in a file, with the sizes stated or left for close() to fill in.
std::string written(uint64_t announced) {
    const std::string dir = test_support::make_temp_dir("wav-read");
    EXPECT_FALSE(dir.empty());
    wav_writer w;
    EXPECT_TRUE(w.open(dir + "/a.wav", "a.wav", announced));
    EXPECT_TRUE(w.write(kFrames.data(), kFrames.size() / 2));
    EXPECT_TRUE(w.close()) << w.error();
    const std::string bytes = test_support::read_file(dir + "/a.wav");
    test_support::remove_tree(dir);
    return bytes;
}

void put32(std::string &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(WavParse, ReadsWhatTheWriterWrites) {
    // Sizes patched in at the end (a seekable file), and a stream's 0xFFFFFFFF sizes: the
    // frames are announced as 3 but the header is left as a stream has it.
    for (bool unknown : {false, true}) {
        SCOPED_TRACE(unknown ? "unknown sizes" : "known sizes");
        std::string b = written(kWavUnknownFrames);
        if (unknown) put32(b, 40, 0xFFFFFFFFu);
        wav_pcm pcm;
        std::string why;
        ASSERT_TRUE(wav_parse(b.data(), b.size(), &pcm, &why)) << why;
        EXPECT_EQ(pcm.rate, 44100);
        EXPECT_EQ(pcm.channels, 2);
        EXPECT_EQ(pcm.samples, kFrames);
    }
}

TEST(WavParse, RefusesWhatIsNoWholePcmWav) {
    const std::string good = written(3);
    struct Case {
        const char *what;
        size_t at;      // where to change the header (0: nothing)
        uint32_t value; // the 32-bit value put there
        size_t cut;     // bytes taken off the end
    };
    const Case cases[] = {
        {"cut short", 0, 0, 2},
        {"a float format", 20, 3 | (2u << 16), 0},
        {"8 bits", 32, 2 | (8u << 16), 0},
        {"no RIFF", 0, 0, good.size() - 4},
        {"data before fmt", 12, 0x61746164 /* "data" */, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = good.substr(0, good.size() - c.cut);
        if (c.at) put32(b, c.at, c.value);
        wav_pcm pcm;
        std::string why;
        EXPECT_FALSE(wav_parse(b.data(), b.size(), &pcm, &why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(ParseInt, TakesAWholeNumberInRangeAndNothingElse) {
    struct Case {
        const char *text;
        bool ok;
        long value;
    };
    const Case cases[] = {
        {"0", true, 0},   {"-5", true, -5}, {"100", true, 100}, {"101", false, 0},
        {"-6", false, 0}, {"", false, 0},   {"12x", false, 0},  {"x", false, 0},
        {" 7", true, 7},  {"7 ", false, 0}, {"+7", true, 7},    {"99999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        long v = -1234;
        EXPECT_EQ(parse_int(c.text, -5, 100, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -1234); // untouched on failure
        int i = -1234;
        EXPECT_EQ(parse_int(c.text, -5, 100, &i), c.ok);
        EXPECT_EQ(i, c.ok ? static_cast<int>(c.value) : -1234);
    }
    long v = 0;
    EXPECT_FALSE(parse_int(nullptr, 0, 1, &v));
}

} // namespace
