// The two ffmpeg presets, fed by the same pipes the capture uses, decoded back with ffmpeg:
// the archive is lossless (pictures and samples bit for bit), the upload keeps black black and
// white white and is tagged as limited-range BT.709 H.264 High with 48 kHz AAC.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/capture/ffmpeg.h"
#include "tools/capture/output.h"

#include "tests/support/tool_support.h"

using test_support::exists;
using test_support::shell_output;

namespace {

// kSpf is 44100 / 25 = 1764 stereo frames of audio per picture, so the ten frames need 2 × 1764 ×
// 10 = 35280 interleaved 16-bit samples.
constexpr int kW = 64, kH = 40, kFps = 25, kFrames = 10, kSpf = 44100 / kFps;

// Each picture is one byte per pixel, kW × kH = 2560 bytes; audio holds left and right samples
// interleaved.
struct fixture_media {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int16_t> audio;
};

// Left half black, right half white, a moving grey ramp in the middle rows.
fixture_media make_media() {
    fixture_media m;
    for (int f = 0; f < kFrames; ++f) {
        // Rows 16 to 23 carry the ramp (x × 4 + f × 16) & 255, so at frame 1 column 10 reads 56;
        // other rows are 0 left of column 32 and 255 from there on.
        std::vector<uint8_t> p(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                p[y * kW + x] = (y >= 16 && y < 24) ? static_cast<uint8_t>((x * 4 + f * 16) & 255)
                                                    : (x < kW / 2 ? 0 : 255);
        m.frames.push_back(p);
    }
    m.audio.resize(2 * kSpf * kFrames);
    // Each sample is its index times a large odd constant, shifted right by 16 and cut to 16 bits,
    // so neighbouring samples differ irregularly and only a lossless coder returns them bit for
    // bit.
    for (size_t i = 0; i < m.audio.size(); ++i)
        m.audio[i] = static_cast<int16_t>((i * 2654435761u) >> 16);
    return m;
}

// Returns an empty string on success, otherwise the child's error text from the first step that
// failed. The archive preset gets the mono form of the y4m header and frames, the upload preset
// the other form.
std::string encode(capture_format preset, const fixture_media &m, const std::string &path) {
    ffmpeg_child child;
    if (!child.start("ffmpeg", ffmpeg_arguments(preset, kW, kH, kFps, path))) return child.error();
    const bool mono = preset == capture_format::archive;
    const std::string header = y4m_header(kW, kH, kFps, mono);
    if (!child.write_video(reinterpret_cast<const uint8_t *>(header.data()), header.size()))
        return child.error();
    std::vector<uint8_t> bytes;
    for (int f = 0; f < kFrames; ++f) {
        // The audio pointer advances two samples per frame because the buffer is stereo; frame 3
        // starts at sample 2 × 1764 × 3 = 10584. Each picture's audio slice is written before the
        // picture itself.
        if (!child.write_audio(m.audio.data() + 2 * kSpf * f, kSpf)) return child.error();
        y4m_frame(m.frames[f].data(), kW, kH, mono, &bytes);
        if (!child.write_video(bytes.data(), bytes.size())) return child.error();
    }
    if (!child.finish()) return child.error();
    return "";
}

class CaptureFfmpeg : public ::testing::Test {
  protected:
    void SetUp() override {
        // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with an error
        // instead of ending the test process.
        signal(SIGPIPE, SIG_IGN);
        if (shell_output("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
        // mkdtemp replaces the XXXXXX in place; when the test is skipped first, dir_ stays empty
        // and TearDown removes nothing.
        char tmpl[] = "/tmp/capture-ffmpeg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (!dir_.empty()) test_support::remove_tree(dir_);
    }
    std::string dir_;
};

TEST_F(CaptureFfmpeg, ArchiveIsLossless) {
    const fixture_media m = make_media();
    const std::string out = dir_ + "/a.mkv.partial"; // the container comes from -f, not the name
    ASSERT_EQ(encode(capture_format::archive, m, out), "");
    // Decoded as single-plane grey, the archive must give back exactly kW × kH × kFrames = 25600
    // bytes, compared frame by frame against the fixture.
    const std::string pictures =
        shell_output("ffmpeg -v error -i " + out + " -map 0:v -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kW * kH * kFrames));
    for (int f = 0; f < kFrames; ++f)
        EXPECT_EQ(pictures.compare(f * kW * kH, kW * kH,
                                   std::string(m.frames[f].begin(), m.frames[f].end())),
                  0)
            << "frame " << f;
    const std::string samples = shell_output("ffmpeg -v error -i " + out + " -map 0:a -f s16le -");
    // s16le is two bytes per sample: 35280 samples give 70560 bytes.
    ASSERT_EQ(samples.size(), m.audio.size() * 2);
    EXPECT_EQ(samples.compare(0, samples.size(), reinterpret_cast<const char *>(m.audio.data()),
                              samples.size()),
              0);
    const std::string probe =
        shell_output("ffprobe -v error -show_entries stream=codec_name,color_range "
                     "-of default=nw=1 " +
                     out);
    EXPECT_NE(probe.find("codec_name=ffv1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=flac"), std::string::npos) << probe;
    // color_range=pc is full range, which the archive needs for 0 and 255 to survive.
    EXPECT_NE(probe.find("color_range=pc"), std::string::npos) << probe;
}

TEST_F(CaptureFfmpeg, UploadKeepsBlackAndWhiteAndIsTagged) {
    const fixture_media m = make_media();
    const std::string out = dir_ + "/u.mp4.partial";
    ASSERT_EQ(encode(capture_format::upload, m, out), "");
    // Decoded as a player would: through the tagged range and matrix to RGB.
    const std::string rgb =
        shell_output("ffmpeg -v error -i " + out + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(kW * kH * 3));
    // worst_black is the brightest channel value found in the black area and worst_white the
    // darkest in the white area.
    int worst_black = 0, worst_white = 255;
    // Columns x + 40 cover 40 to 63 on the white side, so both areas stay clear of the edge at
    // column 32 and of rows 16 to 23.
    for (int y = 0; y < 12; ++y) // away from the ramp rows and the middle edge
        for (int x = 0; x < 24; ++x) {
            for (int c = 0; c < 3; ++c) {
                worst_black =
                    std::max(worst_black, int(static_cast<uint8_t>(rgb[(y * kW + x) * 3 + c])));
                worst_white = std::min(worst_white,
                                       int(static_cast<uint8_t>(rgb[(y * kW + x + 40) * 3 + c])));
            }
        }
    // Two levels of tolerance either way cover rounding through the limited-range conversion.
    EXPECT_LE(worst_black, 2);
    EXPECT_GE(worst_white, 253);
    const std::string probe = shell_output(
        "ffprobe -v error -show_entries stream=codec_name,profile,pix_fmt,color_range,"
        "color_space,color_transfer,color_primaries,sample_rate,nb_frames -of default=nw=1 " +
        out);
    for (const char *want : {"codec_name=h264", "profile=High", "pix_fmt=yuv420p", "color_range=tv",
                             "color_space=bt709", "color_transfer=bt709", "color_primaries=bt709",
                             "codec_name=aac", "profile=LC", "sample_rate=48000", "nb_frames=10"})
        EXPECT_NE(probe.find(want), std::string::npos) << want << " missing in\n" << probe;
    // faststart: the index (moov) comes before the media data (mdat).
    const std::string head = shell_output("head -c 65536 " + out);
    // The index must appear within the first 65536 bytes for the search to find it.
    const size_t moov = head.find("moov"), mdat = head.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, mdat);
}

TEST(CaptureFfmpegChild, MissingProgramIsOneClearLine) {
    ffmpeg_child child;
    // A program that cannot be found makes start return false, with the reason in error().
    EXPECT_FALSE(child.start("nitrate-no-such-ffmpeg",
                             ffmpeg_arguments(capture_format::upload, 64, 40, 25, "x.mp4")));
    EXPECT_NE(child.error().find("was not found"), std::string::npos) << child.error();
    // The error must fit on one line, with no newline anywhere in it.
    EXPECT_EQ(child.error().find('\n'), std::string::npos);
}

TEST(CaptureFfmpegChild, ChildThatQuitsIsAFailureNotAHang) {
    signal(SIGPIPE, SIG_IGN);
    ffmpeg_child child;
    // The child exits at once without reading, so writing up to 8 MiB in 1 MiB pieces must fail
    // rather than block; the loop stops at the first failed write.
    ASSERT_TRUE(child.start("false", {"false"}));
    std::vector<uint8_t> frame(1 << 20, 7);
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i) ok = child.write_video(frame.data(), frame.size());
    // finish runs even after a failed write, and its result is combined with the writes' result,
    // so either failure fails the test.
    ok = child.finish() && ok;
    EXPECT_FALSE(ok);
    EXPECT_NE(child.error().find("ffmpeg"), std::string::npos) << child.error();
}

} // namespace
