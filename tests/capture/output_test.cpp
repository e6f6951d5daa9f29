// Writers: WAV sizes and samples, YUV4MPEG2 layout, PNG round trip, the ".partial" staging,
// and full disks reported as such.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/capture/output.h"
#include "tools/capture/sinks.h"

#include "files.h"

namespace {

std::string temp_dir() {
    char tmpl[] = "/tmp/capture-test-XXXXXX";
    const char *d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    return d != nullptr ? d : "";
}

uint32_t le32(const std::string &b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

TEST(CaptureWav, HeaderSizesMatchTheSamplesWritten) {
    const std::string dir = temp_dir();
    wav_writer w;
    ASSERT_TRUE(w.open(dir + "/a.wav", "a.wav"));
    std::vector<int16_t> s(2 * 1000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 37 - 20000);
    ASSERT_TRUE(w.write(s.data(), 600));
    ASSERT_TRUE(w.write(s.data() + 1200, 400));
    ASSERT_TRUE(w.close());
    const std::string b = slurp(dir + "/a.wav");
    ASSERT_EQ(b.size(), 44u + 4000u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 4000u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), 4000u);
    EXPECT_EQ(std::memcmp(b.data() + 44, s.data(), 4000), 0);
    std::system(("rm -rf " + dir).c_str());
}

TEST(CaptureWav, FullDiskIsReportedNotSwallowed) {
    // /dev/full takes the open and fails every write with ENOSPC; the buffered writer must
    // still report it, at the latest when closing.
    wav_writer w;
    ASSERT_TRUE(w.open("/dev/full", "/dev/full"));
    std::vector<int16_t> s(2 * 44100, 1);
    bool ok = w.write(s.data(), 44100);
    ok = w.close() && ok;
    EXPECT_FALSE(ok);
    EXPECT_NE(w.error().find("No space left on device"), std::string::npos) << w.error();
    EXPECT_NE(w.error().find("/dev/full"), std::string::npos) << w.error();
}

TEST(CaptureY4m, FullRangeGreyWithNeutralChroma) {
    EXPECT_EQ(y4m_header(1600, 1000, 50, false),
              "YUV4MPEG2 W1600 H1000 F50:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n");
    EXPECT_EQ(y4m_header(320, 200, 25, true),
              "YUV4MPEG2 W320 H200 F25:1 Ip A1:1 Cmono XCOLORRANGE=FULL\n");
    const uint8_t grey[5 * 3] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 255};
    std::vector<uint8_t> f;
    y4m_frame(grey, 5, 3, false, &f);
    // Odd sides round the chroma planes up: 3 x 2 each.
    ASSERT_EQ(f.size(), 6u + 15u + 2 * 6u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "FRAME\n");
    EXPECT_EQ(std::memcmp(f.data() + 6, grey, 15), 0);
    for (size_t i = 21; i < f.size(); ++i) EXPECT_EQ(f[i], 128);
    y4m_frame(grey, 5, 3, true, &f);
    EXPECT_EQ(f.size(), 6u + 15u);
}

TEST(CapturePng, EncodesGreyExactly) {
    std::vector<uint8_t> pixels(97 * 31);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 ^ i >> 3);
    std::vector<uint8_t> png;
    ASSERT_TRUE(png_encode_grey(pixels.data(), 97, 31, &png));

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ(image.width, 97u);
    EXPECT_EQ(image.height, 31u);
    EXPECT_EQ(image.format, PNG_FORMAT_GRAY);
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, pixels);
}

TEST(CaptureStaging, NothingLooksFinishedUntilCommit) {
    const std::string dir = temp_dir();
    {
        staged_outputs s;
        const std::string v = s.add_file(dir + "/show.y4m");
        EXPECT_EQ(v, dir + "/show.y4m.partial");
        std::string error;
        ASSERT_TRUE(write_whole_file(v, "show.y4m", "abc", 3, &error)) << error;
        EXPECT_FALSE(exists(dir + "/show.y4m"));
        ASSERT_TRUE(s.commit(&error)) << error;
        EXPECT_EQ(slurp(dir + "/show.y4m"), "abc");
        EXPECT_FALSE(exists(dir + "/show.y4m.partial"));
    }
    {
        // Abandoned, or dropped without commit: the partial files are gone, the old file stays.
        staged_outputs s;
        const std::string v = s.add_file(dir + "/show.y4m");
        std::string error;
        ASSERT_TRUE(write_whole_file(v, "show.y4m", "xyz", 3, &error));
    }
    EXPECT_FALSE(exists(dir + "/show.y4m.partial"));
    EXPECT_EQ(slurp(dir + "/show.y4m"), "abc");
    {
        // A folder: made as .partial, files inside it written in place, renamed as a whole.
        staged_outputs s;
        std::string staging, error;
        ASSERT_TRUE(s.add_dir(dir + "/frames", &staging, &error)) << error;
        EXPECT_EQ(staging, dir + "/frames.partial");
        EXPECT_EQ(s.add_file(dir + "/frames/audio.wav"), dir + "/frames.partial/audio.wav");
        ASSERT_TRUE(write_whole_file(staging + "/f.png", "f.png", "p", 1, &error));
        s.abandon();
        EXPECT_FALSE(exists(dir + "/frames.partial"));
        EXPECT_FALSE(exists(dir + "/frames"));
    }
    {
        staged_outputs s;
        std::string staging, error;
        ASSERT_TRUE(s.add_dir(dir + "/frames", &staging, &error)) << error;
        ASSERT_TRUE(write_whole_file(staging + "/f.png", "f.png", "p", 1, &error));
        ASSERT_TRUE(s.commit(&error)) << error;
        EXPECT_EQ(slurp(dir + "/frames/f.png"), "p");
        // Not over a folder that already holds something.
        staged_outputs again;
        EXPECT_FALSE(again.add_dir(dir + "/frames", &staging, &error));
        EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    }
    {
        // Devices are written in place: they cannot be renamed.
        staged_outputs s;
        EXPECT_EQ(s.add_file("/dev/null"), "/dev/null");
    }
    std::system(("rm -rf " + dir).c_str());
}

TEST(CaptureStaging, UnwritablePlaceIsOneClearLine) {
    std::string error;
    EXPECT_FALSE(write_whole_file("/nonexistent-dir/x.png", "x.png", "p", 1, &error));
    EXPECT_NE(error.find("cannot create x.png"), std::string::npos) << error;
    output_file f;
    EXPECT_FALSE(f.open("/nonexistent-dir/y.y4m", "y.y4m"));
    EXPECT_NE(f.error().find("No such file or directory"), std::string::npos) << f.error();
}

} // namespace
