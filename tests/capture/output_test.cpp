// Writers: WAV sizes and samples, YUV4MPEG2 layout, PNG round trip, the staging names,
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

#include "tests/support/tool_support.h"
#include "tools/capture/output.h"
#include "tools/output/places.h"
#include "tools/output/writers.h"

using test_support::exists;
using test_support::le32;
using test_support::read_file;

namespace {

std::string temp_dir() {
    const std::string d = test_support::make_temp_dir("capture-test");
    EXPECT_FALSE(d.empty());
    return d;
}

// What add_file gives for a final path (empty on failure, with the reason traced).
std::string staged_file(staged_outputs &s, const std::string &final_path) {
    std::string write_path, error;
    if (!s.add_file(final_path, &write_path, &error)) {
        ADD_FAILURE() << error;
        return "";
    }
    return write_path;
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
    const std::string b = read_file(dir + "/a.wav");
    ASSERT_EQ(b.size(), 44u + 4000u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 4000u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), 4000u);
    EXPECT_EQ(std::memcmp(b.data() + 44, s.data(), 4000), 0);
    test_support::remove_tree(dir);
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
        const std::string v = staged_file(s, dir + "/show.y4m");
        EXPECT_EQ(v.rfind(dir + "/.show.y4m.partial-", 0), 0u) << v;
        std::string error;
        ASSERT_TRUE(write_whole_file(v, "show.y4m", "abc", 3, &error)) << error;
        EXPECT_FALSE(exists(dir + "/show.y4m"));
        ASSERT_TRUE(s.commit(&error)) << error;
        EXPECT_EQ(read_file(dir + "/show.y4m"), "abc");
        EXPECT_FALSE(exists(v));
    }
    {
        // Abandoned, or dropped without commit: the partial files are gone, the old file stays.
        staged_outputs s;
        const std::string v = staged_file(s, dir + "/show.y4m");
        std::string error;
        ASSERT_TRUE(write_whole_file(v, "show.y4m", "xyz", 3, &error));
    }
    EXPECT_EQ(test_support::list_dir(dir), std::vector<std::string>{"show.y4m"});
    EXPECT_EQ(read_file(dir + "/show.y4m"), "abc");
    {
        // A folder: made under a hidden name of its own, files inside it written in place,
        // renamed as a whole.
        staged_outputs s;
        std::string staging, error;
        ASSERT_TRUE(s.add_dir(dir + "/frames", nullptr, &staging, &error)) << error;
        EXPECT_EQ(staging.rfind(dir + "/.frames.partial-", 0), 0u) << staging;
        EXPECT_EQ(staged_file(s, dir + "/frames/audio.wav"), staging + "/audio.wav");
        ASSERT_TRUE(write_whole_file(staging + "/f.png", "f.png", "p", 1, &error));
        s.abandon();
        EXPECT_FALSE(exists(staging));
        EXPECT_FALSE(exists(dir + "/frames"));
    }
    {
        staged_outputs s;
        std::string staging, error;
        ASSERT_TRUE(s.add_dir(dir + "/frames", nullptr, &staging, &error)) << error;
        ASSERT_TRUE(write_whole_file(staging + "/f.png", "f.png", "p", 1, &error));
        ASSERT_TRUE(s.commit(&error)) << error;
        EXPECT_EQ(read_file(dir + "/frames/f.png"), "p");
        // Not over a folder that already holds something.
        staged_outputs again;
        EXPECT_FALSE(again.add_dir(dir + "/frames", nullptr, &staging, &error));
        EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    }
    {
        // Devices are written in place, through a descriptor: they cannot be renamed.
        staged_outputs s;
        const std::string null_path = staged_file(s, "/dev/null");
        EXPECT_GE(output_descriptor(null_path), 0) << null_path;
        // A folder is no file, and is left alone.
        std::string write_path, error;
        EXPECT_FALSE(s.add_file(dir, &write_path, &error));
        EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
    }
    test_support::remove_tree(dir);
}

TEST(CaptureStaging, SymlinksAreWrittenThroughToTheirTargets) {
    // The staging file goes beside the target and replaces it; the link stays a link.
    const std::string dir = temp_dir();
    mkdir((dir + "/real").c_str(), 0777);
    test_support::write_file(dir + "/real/old.txt", "old");
    ASSERT_EQ(symlink("real/old.txt", (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("real/new.txt", (dir + "/dangling.txt").c_str()), 0);
    {
        staged_outputs s;
        std::string error;
        const std::string a = staged_file(s, dir + "/link.txt");
        const std::string b = staged_file(s, dir + "/dangling.txt");
        EXPECT_EQ(a.rfind(dir + "/real/.old.txt.partial-", 0), 0u) << a;
        EXPECT_EQ(b.rfind(dir + "/real/.new.txt.partial-", 0), 0u) << b;
        ASSERT_TRUE(write_whole_file(a, "link.txt", "abc", 3, &error)) << error;
        ASSERT_TRUE(write_whole_file(b, "dangling.txt", "xyz", 3, &error)) << error;
        EXPECT_EQ(read_file(dir + "/real/old.txt"), "old");
        ASSERT_TRUE(s.commit(&error)) << error;
    }
    EXPECT_EQ(read_file(dir + "/real/old.txt"), "abc");
    EXPECT_EQ(read_file(dir + "/real/new.txt"), "xyz");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir + "/dangling.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test_support::list_dir(dir + "/real"),
              (std::vector<std::string>{"new.txt", "old.txt"}));
    // A loop of links names no place to write.
    ASSERT_EQ(symlink("loop-b", (dir + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir + "/loop-b").c_str()), 0);
    staged_outputs s;
    std::string write_path, error;
    EXPECT_FALSE(s.add_file(dir + "/loop-a", &write_path, &error));
    EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
    test_support::remove_tree(dir);
}

TEST(CaptureStaging, LongNamesGetAStagingNameThatFits) {
    // 125 two-byte characters and ".wav": 254 bytes, a legal name that the staging dot and
    // suffix would push past 255. The staging name is hidden, fits, and keeps as much of the
    // name as fits without ending inside a character (239 bytes would, 238 do not).
    const std::string dir = temp_dir();
    std::string name;
    for (int i = 0; i < 125; ++i) name += "\xc3\xa9"; // e acute
    name += ".wav";
    ASSERT_EQ(name.size(), 254u);
    staged_outputs s;
    const std::string v = staged_file(s, dir + "/" + name);
    const std::string staging = v.substr(dir.size() + 1);
    EXPECT_LE(staging.size(), 255u);
    EXPECT_EQ(staging[0], '.');
    const size_t suffix = staging.rfind(".partial-");
    ASSERT_NE(suffix, std::string::npos);
    EXPECT_EQ(name.compare(0, suffix - 1, staging, 1, suffix - 1), 0) << staging;
    EXPECT_EQ((suffix - 1) % 2, 0u) << "cut inside a character";
    std::string error;
    ASSERT_TRUE(write_whole_file(v, name, "abc", 3, &error)) << error;
    ASSERT_TRUE(s.commit(&error)) << error;
    EXPECT_EQ(read_file(dir + "/" + name), "abc");
    test_support::remove_tree(dir);
}

TEST(CaptureStaging, UnwritablePlaceIsOneClearLine) {
    std::string error;
    EXPECT_FALSE(write_whole_file("/nonexistent-dir/x.png", "x.png", "p", 1, &error));
    EXPECT_EQ(error, "x.png: cannot create: No such file or directory");
    output_file f;
    EXPECT_FALSE(f.open("/nonexistent-dir/y.y4m", "y.y4m"));
    EXPECT_NE(f.error().find("No such file or directory"), std::string::npos) << f.error();
}

} // namespace
