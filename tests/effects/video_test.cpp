/*
 * Tests video playback, clip loading and the shared playback state. Each clip frame is 8000 bytes
 * with one bit per pixel, and show_video blends the frames on either side of a fractional position
 * with weights that add to about 254. The fractional part of the position sets the weights, and
 * the frames are visited forward over the even ones and back over the odd ones. Each call advances
 * the position by the time since the previous call, scaled by speed and direction, which is why
 * every test calls video_reset first. test_clip makes random bit frames, and reference_picture
 * recomputes the expected picture plainly. VideoFiles writes temporary files and removes them in
 * TearDown.
 */
#include "effects/video.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/pictures.h"

namespace {

// A clip made in code: frame f lights pixel (x, y) by a pseudo-random pattern of its own.
class test_clip {
  public:
    // Each frame holds 40 bytes per row over 200 rows, one bit per pixel.
    test_clip(int frames, uint32_t seed) : bytes_(static_cast<size_t>(frames) * 8000) {
        std::mt19937 rng(seed);
        for (auto &b : bytes_) b = static_cast<unsigned char>(rng() & 255);
        rec = video_clip{0.0f, "", bytes_.data(), frames};
    }
    // rec.data points into this object's own buffer, so a copy would still point at the original's
    // bytes.
    test_clip(const test_clip &) = delete;
    test_clip &operator=(const test_clip &) = delete;
    bool lit(int frame, int x, int y) const {
        // Bit x mod 8 of byte 40 y + x / 8 holds pixel x, with the low bit as the leftmost pixel.
        // So a byte of 3 lights pixels 0 and 1.
        return (bytes_[static_cast<size_t>(frame) * 8000 + 40 * y + x / 8] >> (x % 8)) & 1;
    }
    const std::vector<unsigned char> &bytes() const { return bytes_; }
    video_clip rec;

  private:
    std::vector<unsigned char> bytes_; // exactly frames x 8000 bytes: no slack to read
};

// The frame a whole position value shows: 2p while 2p < n, 2n - 2p - 1 after (p = value mod n).
int frame_of_whole(double value, int n) {
    // With n = 10: p = 4 gives frame 8, p = 5 gives 20 - 10 - 1 = 9, and p = 9 gives frame 1.
    // Because fmod keeps the sign, this is only valid for non-negative values, which is all the
    // tests pass.
    const int p = static_cast<int>(std::fmod(value, n));
    return 2 * p < n ? 2 * p : 2 * n - 2 * p - 1;
}

// The picture at a position, from the frame rules and weights written out plainly.
std::vector<unsigned char> reference_picture(const test_clip &c, float position) {
    const int n = c.rec.frames;
    // At a whole position floor equals ceil, so both lookups name the same frame and phi is 0,
    // giving weights 254 and 0.
    const float f = std::floor(position), ce = std::ceil(position);
    const int fa = frame_of_whole(f, n), fb = frame_of_whole(ce, n);
    const float phi = position - f;
    // The weights truncate separately and must equal the effect byte for byte. At phi 0.25, 254 x
    // 0.75 = 190.5 becomes 190 and 254 x 0.25 = 63.5 becomes 63, so the sum never passes 254.
    const int wa = static_cast<int>(254 * (1.0 - phi)); // double
    const int wb = static_cast<int>(254.0f * phi);      // single
    std::vector<unsigned char> out(kScreenBytes);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            out[320 * y + x] =
                static_cast<unsigned char>((c.lit(fa, x, y) ? wa : 0) + (c.lit(fb, x, y) ? wb : 0));
    return out;
}

class Video : public ::testing::Test {
  protected:
    // show_video keeps the previous call's time, speed and direction between calls, so each test
    // starts from a reset.
    void SetUp() override { video_reset(); }
    // Shows the clip at exactly this position (no time passes: the call's time equals the last).
    static std::vector<unsigned char> show_at(test_clip &c, float position, int32_t mode = 16,
                                              unsigned char fill = 0) {
        video_reset();
        c.rec.position = position;
        std::vector<unsigned char> dst(kScreenBytes, fill);
        // The tests use mode 16 to replace the frame and mode 0 to add onto it.
        show_video(dst.data(), &c.rec, 0, mode);
        return dst;
    }
};

TEST_F(Video, ExpansionTable) {
    // The table has 8 bytes for each byte value, one per bit. The test releases it with std::free.
    unsigned char *table = make_bitti_muunnos();
    ASSERT_NE(table, nullptr);
    for (int v = 0; v < 256; ++v)
        for (int l = 0; l < 8; ++l)
            ASSERT_EQ(table[8 * v + l], (v >> l) & 1 ? 254 : 0) << "entry " << v << " byte " << l;
    std::free(table);
}

// Whole positions show one frame, lit 254 and dark 0, in the order forward over the even
// frames and back over the odd ones.
TEST_F(Video, FrameOrderOfTheLoop) {
    struct order_case {
        int n;
        std::vector<int> cycle;
    };
    // For 35 frames the cycle runs over the even frames 0..34, then back over the odd frames
    // 33..1: 35 entries, each frame once.
    std::vector<int> cycle35;
    for (int f = 0; f <= 34; f += 2) cycle35.push_back(f);
    for (int f = 33; f >= 1; f -= 2) cycle35.push_back(f);
    const order_case cases[] = {{10, {0, 2, 4, 6, 8, 9, 7, 5, 3, 1}}, {35, cycle35}, {1, {0}}};
    for (const auto &oc : cases) {
        test_clip c(oc.n, 100 + oc.n);
        for (int p = 0; p < oc.n; ++p) {
            const auto got = show_at(c, static_cast<float>(p));
            const int frame = oc.cycle[p];
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    ASSERT_EQ(got[320 * y + x], c.lit(frame, x, y) ? 254 : 0)
                        << "n " << oc.n << " position " << p << " frame " << frame << " at " << x
                        << "," << y;
        }
    }
}

TEST_F(Video, BlendsOfTheTenFrameClip) {
    test_clip c(10, 5);
    struct blend_case {
        float position;
        int a, b, wa, wb;
        const char *what;
    };
    // At 9.5, floor 9 gives 2 x 10 - 18 - 1 = 1 and ceil 10 wraps to p = 0, which gives frame 0.
    // At 2.25, floor 2 and ceil 3 map to frames 4 and 6.
    const blend_case cases[] = {
        {4.5f, 8, 9, 127, 127, "the turn at the top blends neighbours 8 and 9"},
        {9.5f, 1, 0, 127, 127, "9 shows frame 1, 10 wraps to frame 0"},
        {-0.5f, 1, 0, 127, 127, "-0.5 becomes 9999.5: the pair of 9.5"},
        {2.25f, 4, 6, 190, 63, "frames two apart, weights 254 x 0.75 and 254 x 0.25"},
    };
    for (const auto &bc : cases) {
        const auto got = show_at(c, bc.position);
        int both = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool la = c.lit(bc.a, x, y), lb = c.lit(bc.b, x, y);
                both += la && lb;
                ASSERT_EQ(got[320 * y + x], (la ? bc.wa : 0) + (lb ? bc.wb : 0))
                    << bc.what << " at " << x << "," << y;
            }
        // At least one pixel must be lit in both frames, so the sum of the two weights is also
        // checked and not only each weight alone.
        ASSERT_GT(both, 0);
    }
    show_at(c, -0.5f);
    EXPECT_EQ(c.rec.position, 9999.5f);
}

// The fast composition (weighted byte tables added eight pixels at a time) against the plain
// per-pixel rule, over many clip sizes and positions.
TEST_F(Video, CompositionMatchesPlainRule) {
    // A fixed seed makes a failing position reproducible. Positions up to 400 run past every clip
    // length, so wrapping is covered.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0.0f, 400.0f);
    for (const int n : {1, 2, 3, 10, 35, 63}) {
        test_clip c(n, 200 + n);
        for (int k = 0; k < 12; ++k) {
            const float p = pos(rng);
            ASSERT_TRUE(pictures::same_frame(show_at(c, p), reference_picture(c, p)))
                << "n " << n << " position " << p;
        }
    }
}

TEST_F(Video, AddMode) {
    test_clip c(10, 6);
    EXPECT_TRUE(pictures::same_frame(show_at(c, 3.3f, 0, 0), show_at(c, 3.3f, 16, 0)))
        << "over black = replace";
    const auto replaced = show_at(c, 3.3f, 16, 0);
    const auto added = show_at(c, 3.3f, 0, 60);
    for (int p = 0; p < kScreenBytes; ++p)
        ASSERT_EQ(added[p], std::min(255, 60 + replaced[p])) << "pixel " << p;
    const auto whole = show_at(c, 3.0f); // one frame: 254 or 0
    const auto bright = show_at(c, 3.0f, 0, 200);
    for (int p = 0; p < kScreenBytes; ++p)
        ASSERT_EQ(bright[p], whole[p] == 0 ? 200 : 255) << "saturates at 255, pixel " << p;
}

// Position advance: d ms x speed x direction x 0.025, with the previous call's time shared.
TEST_F(Video, PositionAdvance) {
    test_clip c(10, 7);
    std::vector<unsigned char> dst(kScreenBytes);
    // The first call after video_reset takes the time value itself: 1000 x 0.025 = 25.
    show_video(dst.data(), &c.rec, 1000, 16);
    EXPECT_EQ(c.rec.position, 25.0f) << "first call of the run: the whole time value";

    show_video(dst.data(), &c.rec, 1040, 16);
    EXPECT_EQ(c.rec.position, 26.0f) << "40 ms at speed 1";

    // Speed 0 still uses up the 960 ms, so the backward step below measures only 2080 - 2000 = 80
    // ms: 80 x 0.025 = 2 back.
    set_video_spd(0.0f);
    show_video(dst.data(), &c.rec, 2000, 16);
    EXPECT_EQ(c.rec.position, 26.0f) << "speed 0 stands still";

    set_video_spd(1.0f);
    video_turn_direction();
    show_video(dst.data(), &c.rec, 2080, 16);
    EXPECT_EQ(c.rec.position, 24.0f) << "backwards at the same rate";

    video_turn_direction();
    show_video(dst.data(), &c.rec, 2120, 16);
    EXPECT_EQ(c.rec.position, 25.0f) << "turned twice: forward again";

    // 40 ms x 2.5 x 0.025 = 2.5 forward.
    set_video_spd(2.5f);
    show_video(dst.data(), &c.rec, 2160, 16);
    EXPECT_EQ(c.rec.position, 27.5f);

    video_zero_frame(&c.rec);
    EXPECT_EQ(c.rec.position, 0.0f);
}

// Clips with nothing to show draw nothing; in replace mode the frame becomes black.
TEST_F(Video, EmptyClipDrawsNothing) {
    // Only the first byte is 0xFF. The three cases are zero frames, null data, and a negative
    // frame count.
    static const unsigned char one_frame[8000] = {0xFF};
    video_clip cases[] = {
        {0.0f, "", one_frame, 0},
        {3.0f, "", nullptr, 5},
        {0.0f, "", one_frame, -4},
    };
    for (auto &clip : cases) {
        std::vector<unsigned char> dst(kScreenBytes, 90);
        // Add mode must leave the 90 fill in place, while replace mode must clear the frame to 0.
        show_video(dst.data(), &clip, 500, 0);
        EXPECT_TRUE(pictures::same_frame(dst, pictures::uniform(90))) << "add mode";
        show_video(dst.data(), &clip, 1000, 16);
        EXPECT_TRUE(pictures::same_frame(dst, pictures::uniform(0))) << "replace mode";
    }
}

// Speeds or jumps outside the show must not send the position out of the clip.
TEST_F(Video, PositionStaysInsideTheLoop) {
    test_clip c(3, 8);
    std::vector<unsigned char> dst(kScreenBytes);
    struct jump {
        float speed;
        int32_t time;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The cases are reverse play over a long span, a huge negative time jump, infinite speeds and
    // a NaN speed; each must leave a finite, non-negative position.
    const jump cases[] = {{-1.0f, 200000},
                          {1.0f, -2000000000},
                          {inf, 10},
                          {std::numeric_limits<float>::quiet_NaN(), 20},
                          {-inf, 30}};
    for (const auto &j : cases) {
        // Each jump starts from a fresh clock, so the time in the case is the whole span that
        // passes.
        video_reset();
        c.rec.position = 1.0f;
        set_video_spd(j.speed);
        show_video(dst.data(), &c.rec, j.time, 16);
        EXPECT_GE(c.rec.position, 0.0f) << "speed " << j.speed << " time " << j.time;
        EXPECT_TRUE(std::isfinite(c.rec.position));
    }
}

class VideoFiles : public ::testing::Test {
  protected:
    // The path is recorded even when opening fails, so TearDown's removal list stays complete.
    std::string write_file(const std::string &name, const std::vector<unsigned char> &bytes) {
        const std::string path = ::testing::TempDir() + "nitrate_video_" + name;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        paths_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const auto &p : paths_) std::remove(p.c_str());
    }
    std::vector<std::string> paths_;
};

TEST_F(VideoFiles, MissingFile) {
    // For a missing file, filesize returns -1 and prints the error line to stdout. load_raw_video
    // then returns 0 and leaves every field of the record as it was.
    const std::string path = ::testing::TempDir() + "nitrate_video_no_such_file";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(filesize(path.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "    error opening " + path + "!\n");

    static const unsigned char frames[8000] = {};
    video_clip clip{1.5f, "keep", frames, 1};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(load_raw_video(&clip, path.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "    error opening " + path + "!\n");
    EXPECT_EQ(clip.position, 1.5f);
    EXPECT_STREQ(clip.name, "keep");
    EXPECT_EQ(clip.data, frames);
    EXPECT_EQ(clip.frames, 1);
}

TEST_F(VideoFiles, FrameCountFromSize) {
    struct size_case {
        size_t bytes;
        int32_t frames;
    };
    // frames is the byte count div 8000, so the trailing byte of 16001 is dropped and 7999 gives 0
    // frames. The load still succeeds and keeps all the file's bytes.
    const size_case cases[] = {{16001, 2}, {7999, 0}, {0, 0}, {8000, 1}, {24000, 3}};
    for (const auto &sc : cases) {
        std::vector<unsigned char> bytes(sc.bytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
        const auto path = write_file(std::to_string(sc.bytes), bytes);
        EXPECT_EQ(filesize(path.c_str()), static_cast<int32_t>(sc.bytes));
        // frames starts at 99 so the test can see it overwritten; position must stay 2.0.
        video_clip clip{2.0f, "n", nullptr, 99};
        ASSERT_EQ(load_raw_video(&clip, path.c_str()), 1);
        EXPECT_EQ(clip.frames, sc.frames) << sc.bytes << " bytes";
        EXPECT_EQ(clip.position, 2.0f);
        ASSERT_NE(clip.data, nullptr);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), clip.data));
    }
}

// A read that returns fewer bytes than the size claims only the frames it read.
TEST_F(VideoFiles, ShortReadCountsOnlyWhatWasRead) {
    std::vector<unsigned char> bytes(12000, 0x5A);
    // The stream holds only 12000 bytes although 24000 are claimed, so 12000 div 8000 = 1 whole
    // frame is counted.
    std::FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    video_clip clip{0.0f, "", nullptr, 0};
    EXPECT_EQ(load_raw_video_from(&clip, f, 24000), 1);
    std::fclose(f);
    EXPECT_EQ(clip.frames, 1) << "12000 bytes read of 24000";
}

// Adds the arena bytes in use to the mmap-served bytes, so a 400000-byte block is counted
// whichever way the allocator served it.
size_t heap_in_use() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Loading a record again frees the block the loader gave it before, and never a block it did
// not allocate (freeing this static array would abort).
TEST_F(VideoFiles, LoadingTwiceFreesOnlyItsOwnBlock) {
    static const unsigned char embedded[8000] = {1};
    const auto path = write_file("big", std::vector<unsigned char>(400000, 3));
    video_clip clip{0.0f, "", embedded, 1};
    ASSERT_EQ(load_raw_video(&clip, path.c_str()), 1);
    EXPECT_EQ(clip.frames, 50);
    const size_t after_first = heap_in_use();
    for (int again = 0; again < 4; ++again) ASSERT_EQ(load_raw_video(&clip, path.c_str()), 1);
    const size_t after_more = heap_in_use();
    // Four more loads of 400000 bytes each add less than 100000 bytes in total, so each earlier
    // block must have been freed.
    EXPECT_LT(after_more, after_first + 100000) << "an old 400000-byte block was kept";

    // The loaded clip plays: position 1 of 50 frames shows frame 2, all bytes 3 (pixels 0, 1).
    std::vector<unsigned char> dst(kScreenBytes);
    video_reset();
    clip.position = 1.0f;
    // Position 1 of a 50-frame clip is frame 2, since 2 x 1 < 50. Every byte is 3, so in each
    // group of 8 pixels only pixels 0 and 1 are lit.
    show_video(dst.data(), &clip, 0, 16);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst[x], x < 2 ? 254 : 0) << "column " << x;
}

} // namespace
