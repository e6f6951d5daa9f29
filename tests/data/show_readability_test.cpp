// Readability in the show's own frames: the per-frame code runs over the real timeline on the
// model clock of show-stills (a picture every 2 clock units, three pictures per music row), and
// what a viewer must read there is read back:
// - the countdown's digit at every picture of the climax (positions 16 and 17) that shows the
//   leader, whatever the block brightening has done to it. The picture is read as one of the
//   leader's seven counts: it must match the clip's own frame of the count being played better
//   than the frames of the other counts (at the same step of the sweep, so that only the digits
//   differ), and the pixels where the counts differ must keep a quarter of the grey range
//   between the digit's lit and dark parts, as they are in the clip. (tesseract cannot read a
//   digit built of blocks even on a clean frame, so it reads only the words.)
// - each text strip at every fourth row it is shown, through the tunnel, the blur, the blocks and
//   the film strip as the timeline chains them: tesseract must read the words. Rows under the
//   feedback are left out and counted: the feedback blends the strip itself with the frames
//   before it (the words come out at half brightness, trailed down to the left whatever the
//   picture behind them), which no content can mend.
// The thresholds are what a viewer needs, not what the content happens to give.
#include "data/catalogue.h"
#include "demo/show.h"
#include "demo/timeline.h"
#include "effects/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kW = kFrameWidth, kH = kFrameHeight;
constexpr int kPicturesPerRow = 3;
constexpr int kRowsPerPosition = 64;
constexpr int kClimaxFirst = 1600, kClimaxEnd = 1800; // positions 16 and 17
constexpr int kCountdownClip = 0;
constexpr int kMinContrast = 64; // grey levels between the digit and its ground
constexpr int kTextInk = 192;    // grey level from which a pixel reads as a strip's white ink
// The leader's disc: the countdown's digit stands in it.
constexpr int kDigitX0 = 90, kDigitY0 = 60, kDigitX1 = 230, kDigitY1 = 200;

// A grey picture cut out of a frame, with what must be read in it.
struct Shot {
    int position;
    std::string expected;
    int w = 0, h = 0;
    std::vector<unsigned char> px;
};

std::string letters(const std::string &s) {
    std::string out;
    for (char c : s)
        if (std::isalnum((unsigned char)c)) out += char(std::toupper((unsigned char)c));
    return out;
}

// The cut-out x0..x1, y0..y1 of frame rows taken cyclically from row y0 (the film strip rolls
// the picture), enlarged by scale, with a light border. For the words (ink > 0), only what is
// near white counts as ink, drawn dark on light: the strips are ORed on at full brightness, and
// what a viewer reads as letters is the white text, not the dimmer trails the feedback leaves.
Shot cut(const unsigned char *frame, int x0, int y0, int x1, int h, int scale, int ink) {
    Shot s;
    constexpr int kBorder = 16;
    s.w = (x1 - x0) * scale + 2 * kBorder;
    s.h = h * scale + 2 * kBorder;
    s.px.assign(size_t(s.w) * s.h, 255);
    for (int y = 0; y < h * scale; y++)
        for (int x = 0; x < (x1 - x0) * scale; x++) {
            const int fy = ((y0 + y / scale) % kH + kH) % kH;
            const unsigned char v = frame[fy * kW + x0 + x / scale];
            s.px[size_t(y + kBorder) * s.w + x + kBorder] = ink > 0 ? (v >= ink ? 0 : 255) : v;
        }
    return s;
}

// The countdown clip holds the counts 8 down to 2, kCountSteps steps each, in the player's order:
// frame k shows step k / 2 of the loop for even k, n - (k + 1) / 2 for odd k.
constexpr int kCounts = 7, kCountSteps = 9;
int clip_step(int frame, int n) {
    return frame % 2 == 0 ? frame / 2 : n - (frame + 1) / 2;
}
int clip_frame(int step, int n) {
    return 2 * step < n ? 2 * step : 2 * (n - step) - 1;
}
int count_of(int step, int n) {
    return std::min(kCounts - 1, step * kCounts / n);
}

// The frame the player shows at whole clip position p (forward over the even frames, back over
// the odd ones).
int shown_frame(double p, int n) {
    const int k = int(2 * std::fmod(p, double(n)));
    return k < n ? k : 2 * n - k - 1;
}

// The clip frame that dominates the picture at a clip position, or -1 where two different
// counts are blended nearly evenly.
int dominant_frame(float position) {
    const int n = kClipAssets[kCountdownClip].frames;
    const double f = std::floor(position), phi = position - f;
    const int a = shown_frame(f, n), b = shown_frame(f + 1, n);
    if (count_of(clip_step(a, n), n) == count_of(clip_step(b, n), n) || phi <= 0.25) return a;
    if (phi >= 0.75) return b;
    return -1;
}

bool clip_lit(int frame, int x, int y) {
    const unsigned char *f = videot[kCountdownClip].data + size_t(frame) * NITRATE_CLIP_FRAME_BYTES;
    return (f[y * (kW / 8) + x / 8] >> (x % 8)) & 1;
}

// The picture read as one of the counts. For each count, the clip's frame of that count at the
// same step of the sweep; over the leader's disc, the pixels where those frames differ (the
// digits); and for each count the contrast the picture gives its digit: the picture's mean where
// that frame is lit less its mean where it is dark, over those pixels.
struct DigitRead {
    int count, best; // the count played, and the count the picture matches best
    double contrast; // grey levels the picture gives the played count's digit
};
DigitRead read_digit(const unsigned char *pic, int frame) {
    const int n = kClipAssets[kCountdownClip].frames;
    const int step = clip_step(frame, n), count = count_of(step, n);
    const int sub = std::min(step - count * kCountSteps, kCountSteps - 1);
    int frames[kCounts];
    for (int j = 0; j < kCounts; j++) frames[j] = clip_frame(j * kCountSteps + sub, n);
    double lit_sum[kCounts] = {}, dark_sum[kCounts] = {};
    long lit_n[kCounts] = {}, dark_n[kCounts] = {};
    for (int y = kDigitY0; y < kDigitY1; y++)
        for (int x = kDigitX0; x < kDigitX1; x++) {
            bool lit[kCounts], all_same = true;
            for (int j = 0; j < kCounts; j++) {
                lit[j] = clip_lit(frames[j], x, y);
                all_same = all_same && lit[j] == lit[0];
            }
            if (all_same) continue;
            for (int j = 0; j < kCounts; j++) {
                (lit[j] ? lit_sum : dark_sum)[j] += pic[y * kW + x];
                (lit[j] ? lit_n : dark_n)[j]++;
            }
        }
    DigitRead r{count, -1, 0.0};
    double best = -1e9;
    for (int j = 0; j < kCounts; j++) {
        const double c =
            (lit_n[j] ? lit_sum[j] / lit_n[j] : 0.0) - (dark_n[j] ? dark_sum[j] / dark_n[j] : 0.0);
        if (c > best) best = c, r.best = j;
        if (j == count) r.contrast = c;
    }
    return r;
}

// The strip's lit box in the text picture, from its own pixels.
struct Ink {
    int x0, x1, y0, y1;
};
Ink strip_ink(int strip) {
    Ink k{texts_picture.width, 0, coord[strip + 1], coord[strip]};
    const unsigned char *px = texts + kPictureHeader;
    for (int y = coord[strip]; y < coord[strip + 1]; y++)
        for (int x = 0; x < texts_picture.width; x++)
            if (px[y * texts_picture.width + x]) {
                k.x0 = std::min(k.x0, x), k.x1 = std::max(k.x1, x + 1);
                k.y0 = std::min(k.y0, y), k.y1 = std::max(k.y1, y + 1);
            }
    return k;
}

// Where the film strip has rolled the text to: the top row of the frame whose rows best match
// rows ref_top.. of the strip laid alone over a black frame at the placement tx, ty (zero-mean
// correlation over columns x0..x1).
int rolled_row(const unsigned char *frame, int strip, int tx, int ty, int x0, int x1, int ref_top,
               int h) {
    std::vector<unsigned char> alone(size_t(kW) * kH, 0);
    text_put(alone.data(), tx, ty, strip, 0);
    int best_row = ref_top;
    double best = -1e18;
    for (int top = 0; top < kH; top++) {
        double score = 0;
        for (int y = 0; y < h; y++)
            for (int x = x0; x < x1; x++) {
                const double ref = alone[((ref_top + y) % kH) * kW + x] ? 1.0 : -0.25;
                score += ref * frame[((top + y) % kH) * kW + x];
            }
        if (score > best) best = score, best_row = top;
    }
    return best_row;
}

struct DigitShot {
    int position;
    DigitRead read;
};
struct Captured {
    std::vector<DigitShot> digits;
    std::vector<Shot> strips;
    int blends = 0;                // climax pictures of two counts blended evenly
    int strips_under_feedback = 0; // strip pictures left out
};

// One run of the show over the whole timeline on the model clock.
Captured capture() {
    Captured c;
    show_init_tables();
    show_reset();
    for (int frame = 0;; frame++) {
        const int clock = 2 * frame, rows = frame / kPicturesPerRow;
        const int position = (rows / kRowsPerPosition) * 100 + rows % kRowsPerPosition;
        bool quit = false;
        const unsigned char *pic = show_frame(clock, position, nullptr, 0, &quit);
        const bool last_of_row = frame % kPicturesPerRow == kPicturesPerRow - 1;
        const osat_part part = osat_decode(osat_row(position));
        if (position >= kClimaxFirst && position < kClimaxEnd && part.draw_video &&
            part.clip == kCountdownClip) {
            const int frame_shown = dominant_frame(videot[kCountdownClip].position);
            if (frame_shown < 0)
                c.blends++;
            else
                c.digits.push_back({position, read_digit(pic, frame_shown)});
        }
        const int32_t *text = tekstit[tekstit_row(position)];
        const bool feedback = part.filter_bits & kFilterFeedback;
        if (last_of_row && rows % 4 == 1 && text[kTekstitIndex] != kNoText && feedback)
            c.strips_under_feedback++;
        if (last_of_row && rows % 4 == 1 && text[kTekstitIndex] != kNoText && !feedback) {
            const int strip = text[kTekstitIndex];
            const Ink ink = strip_ink(strip);
            const int x0 = std::max(0, text[kTekstitX] + ink.x0 - 4);
            const int x1 = std::min(kW, text[kTekstitX] + ink.x1 + 4);
            const int h = ink.y1 - ink.y0 + 6;
            int y0 = text[kTekstitY] + ink.y0 - coord[strip] - 2;
            if (part.filter_bits & kFilterFilmStrip)
                y0 = rolled_row(pic, strip, text[kTekstitX], text[kTekstitY], x0, x1, y0, h);
            Shot s = cut(pic, x0, y0, x1, h, 3, kTextInk);
            s.position = position;
            s.expected = std::to_string(strip);
            c.strips.push_back(s);
        }
        if (quit) break;
    }
    return c;
}

// Reads every shot with one tesseract run (pages of a list, separated by form feeds).
std::vector<std::string> read_all(const std::vector<Shot> &shots, const std::string &dir,
                                  const std::string &options) {
    const std::string list = dir + "/list.txt";
    FILE *l = std::fopen(list.c_str(), "w");
    if (!l) return {};
    for (size_t i = 0; i < shots.size(); i++) {
        const std::string path = dir + "/shot" + std::to_string(i) + ".pgm";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) break;
        std::fprintf(f, "P5 %d %d 255\n", shots[i].w, shots[i].h);
        std::fwrite(shots[i].px.data(), 1, shots[i].px.size(), f);
        std::fclose(f);
        std::fprintf(l, "%s\n", path.c_str());
    }
    std::fclose(l);
    const std::string cmd = "tesseract " + list + " stdout " + options + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string all;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, got);
    if (pclose(p) != 0) return {};
    std::vector<std::string> pages(1);
    for (char ch : all)
        if (ch == '\f')
            pages.emplace_back();
        else
            pages.back() += ch;
    return pages;
}

const char *const kStripWords[] = {
    "ONE FRAME",  "NITRATE",     "FROM THE VAULT", "SAFETY FIRST", "KEEP WALKING", "HOLD STILL",
    "FILL IT UP", "END OF REEL", "AT A",           "TIME",         "BURN"};

class ShowReadability : public testing::Test {
  protected:
    static void SetUpTestSuite() { shots_ = new Captured(capture()); }
    static void TearDownTestSuite() {
        delete shots_;
        shots_ = nullptr;
    }
    // NITRATE_KEEP_SHOTS=1 keeps the pictures read (and prints their folder) for looking at.
    static void done_with(const std::string &dir) {
        if (std::getenv("NITRATE_KEEP_SHOTS"))
            std::printf("pictures read: %s\n", dir.c_str());
        else
            std::filesystem::remove_all(dir);
    }
    std::string temp_dir() {
        std::string dir = testing::TempDir() + "nitrate_show_ocr_XXXXXX";
        return mkdtemp(&dir[0]) ? dir : std::string();
    }
    static Captured *shots_;
};
Captured *ShowReadability::shots_ = nullptr;

TEST_F(ShowReadability, CountdownDigitReadsAtEveryPictureOfTheClimax) {
    const Captured &c = *shots_;
    // The climax shows the leader for two stretches of half a position each.
    ASSERT_GE(c.digits.size(), 150u) << "too few pictures of the leader in the climax";
    int wrong = 0, faint = 0;
    for (const DigitShot &s : c.digits) {
        const int digit = 8 - s.read.count;
        if (s.read.best != s.read.count && wrong++ < 10)
            ADD_FAILURE() << "position " << s.position << ": digit " << digit << " reads as "
                          << 8 - s.read.best;
        if (s.read.contrast < kMinContrast && faint++ < 10)
            ADD_FAILURE() << "position " << s.position << ": digit " << digit << " has only "
                          << std::lround(s.read.contrast) << " grey levels of contrast";
    }
    EXPECT_EQ(wrong, 0) << "of " << c.digits.size() << " pictures (" << c.blends
                        << " blends of two counts left out)";
    EXPECT_EQ(faint, 0) << "of " << c.digits.size() << " pictures";
}

TEST_F(ShowReadability, EveryTextStripReadsWhereTheShowPlacesIt) {
    const Captured &c = *shots_;
    ASSERT_FALSE(c.strips.empty());
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::vector<std::string> read = read_all(c.strips, dir, "--psm 7");
    ASSERT_GE(read.size(), c.strips.size()) << "tesseract did not read the pictures";
    int wrong = 0;
    std::vector<bool> seen(11, false);
    for (size_t i = 0; i < c.strips.size(); i++) {
        const Shot &s = c.strips[i];
        const int strip = std::stoi(s.expected);
        seen[strip] = true;
        const std::string want = letters(kStripWords[strip]);
        if (letters(read[i]).find(want) == std::string::npos && wrong++ < 20)
            ADD_FAILURE() << "position " << s.position << ": \"" << kStripWords[strip]
                          << "\" read as \"" << read[i] << "\" (picture shot" << i << ")";
    }
    EXPECT_EQ(wrong, 0) << "of " << c.strips.size() << " pictures (" << c.strips_under_feedback
                        << " under the feedback left out)";
    for (int strip : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_TRUE(seen[strip]) << "strip " << strip << " never checked in the show";
    done_with(dir);
}

} // namespace
