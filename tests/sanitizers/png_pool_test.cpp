// The capture's PNG frames are encoded and written by a pool of worker threads while the
// show's thread keeps handing over pictures. Every frame file must hold the picture it was
// given, the queue must hold up under a slow and a failing disk, and (under ThreadSanitizer)
// no access may race.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "tests/support/tool_support.h"
#include "tools/capture/options.h"
#include "tools/capture/scale.h"
#include "tools/capture/sinks.h"

namespace {

namespace ts = test_support;

constexpr int kPictureBytes = 320 * 200;

// Picture n: a ramp shifted by n, so every picture differs from its neighbours.
std::vector<uint8_t> picture(int n) {
    std::vector<uint8_t> p(kPictureBytes);
    for (int i = 0; i < kPictureBytes; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 7 * n);
    return p;
}

// The grey pixels of a PNG file, empty when it cannot be read.
std::vector<uint8_t> read_png(const std::string &path, unsigned *width, unsigned *height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return px;
}

struct pool_run {
    std::string dir;
    capture_options options;
    capture_geometry geometry;
    volatile sig_atomic_t stop = 0;
    std::unique_ptr<output_sink> sink;

    bool open(std::string *error) {
        options.format = capture_format::png_dir;
        if (!capture_plan(320, 200, capture_aspect::square, &geometry, error)) return false;
        sink = open_output_sink(options, geometry, dir, dir + "/audio.wav", "frames",
                                "frames/audio.wav", &stop, error);
        return sink != nullptr;
    }
};

TEST(CapturePngPool, EveryFrameHoldsItsPictureWhateverTheWorkersDo) {
    const std::string dir = ts::make_temp_dir("png-pool");
    ASSERT_FALSE(dir.empty());
    pool_run run;
    run.dir = dir;
    std::string error;
    ASSERT_TRUE(run.open(&error)) << error;
    // 60 pictures, some shown for one frame and some for three, with audio between: the
    // workers write runs of frames of one picture while new pictures queue up.
    std::vector<int> shown; // picture of each frame
    std::vector<int16_t> audio(2 * 882, 3);
    for (int n = 0; n < 60; ++n) {
        const std::vector<uint8_t> p = picture(n);
        for (int repeat = 0; repeat < (n % 3 == 0 ? 3 : 1); ++repeat) {
            ASSERT_TRUE(run.sink->frame(p.data(), static_cast<uint64_t>(n + 1)));
            ASSERT_TRUE(run.sink->audio(audio.data(), 882));
            shown.push_back(n);
        }
    }
    ASSERT_TRUE(run.sink->finish()) << run.sink->error();
    for (size_t f = 0; f <= shown.size(); ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06zu.png", f);
        if (f == shown.size()) {
            EXPECT_FALSE(ts::exists(dir + name)) << "one frame too many";
            break;
        }
        unsigned w = 0, h = 0;
        const std::vector<uint8_t> px = read_png(dir + name, &w, &h);
        ASSERT_EQ(px.size(), static_cast<size_t>(kPictureBytes)) << name;
        EXPECT_EQ(w, 320u);
        EXPECT_EQ(h, 200u);
        EXPECT_TRUE(px == picture(shown[f])) << name << " should show picture " << shown[f];
    }
    const ts::wav_file wav = ts::parse_wav(ts::read_file(dir + "/audio.wav"));
    EXPECT_EQ(wav.data.size(), shown.size() * 882 * 4);
    ts::remove_tree(dir);
}

TEST(CapturePngPool, AFailingWorkerStopsTheRunWithItsReason) {
    // The frames' folder disappears under the workers: the first failed write is the error
    // the run reports, and neither side waits for the other for ever.
    const std::string dir = ts::make_temp_dir("png-pool-fail");
    ASSERT_FALSE(dir.empty());
    const std::string frames = dir + "/frames";
    ASSERT_EQ(mkdir(frames.c_str(), 0777), 0);
    pool_run run;
    run.dir = frames;
    std::string error;
    ASSERT_TRUE(run.open(&error)) << error;
    ts::remove_tree(frames);
    bool ok = true;
    for (int n = 0; n < 200 && ok; ++n) {
        const std::vector<uint8_t> p = picture(n);
        ok = run.sink->frame(p.data(), static_cast<uint64_t>(n + 1));
    }
    ok = run.sink->finish() && ok;
    EXPECT_FALSE(ok);
    EXPECT_NE(run.sink->error().find("No such file or directory"), std::string::npos)
        << run.sink->error();
    ts::remove_tree(dir);
}

} // namespace
