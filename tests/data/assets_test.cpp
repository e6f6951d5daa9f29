// The embedded content against the formats the show's readers rely on: sizes, TGA layout,
// strip rows, value ranges, where the timeline puts each strip, and the rules the clips keep
// for the video player and the filters after it (lit fraction, no loose pixels, play order).
#include "data/catalogue.h"
#include "demo/show.h"
#include "demo/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 200, kFrame = 8000;
constexpr int kTextsW = 207, kTextsH = 337, kTextureSide = 256, kTgaHeader = 18;

struct Clip {
    const char *file;
    const unsigned char *data;
    int frames;
    bool on_tunnel; // added onto the tunnel somewhere in the timeline
};
const Clip kClips[10] = {
    {"clip0_countdown.raw", pirssi, 63, false}, {"clip1_dancer.raw", tytto, 35, false},
    {"clip2_match.raw", striking, 10, true},    {"clip3_reel.raw", ad, 20, true},
    {"clip4_nut.raw", kaanto, 45, false},       {"clip5_walker.raw", ukko, 80, true},
    {"clip6_face.raw", nainen, 80, false},      {"clip7_hands.raw", good, 80, false},
    {"clip8_pour.raw", beer, 80, true},         {"clip9_finger.raw", sormi_bw, 80, true},
};

std::vector<unsigned char> read_asset(const std::string &name) {
    std::ifstream f(std::string(NITRATE_ASSET_DIR) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

bool lit(const unsigned char *frame, int x, int y) {
    return (frame[y * 40 + x / 8] >> (x % 8)) & 1;
}

// Frame shown at whole position p of an n-frame clip: forward over the even frames, back over
// the odd ones.
int shown_frame(int p, int n) {
    return 2 * p < n ? 2 * p : 2 * n - 2 * p - 1;
}

int frame_difference(const unsigned char *a, const unsigned char *b) {
    int d = 0;
    for (int i = 0; i < kFrame; i++) d += __builtin_popcount(a[i] ^ b[i]);
    return d;
}

const unsigned char *text_pixels() {
    return texts + kTgaHeader;
}

int rightmost_lit_column(int strip) {
    int right = -1;
    for (int y = coord[strip]; y < coord[strip + 1]; y++)
        for (int x = 0; x < kTextsW; x++)
            if (text_pixels()[y * kTextsW + x]) right = std::max(right, x);
    return right;
}

const int kShownStrips[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

TEST(Catalogue, ClipRecordsPointAtTheirClipsWithEmptyNamesAndPositionZero) {
    ASSERT_EQ(nvid, 10);
    for (int i = 0; i < nvid; i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(videot[i].data, kClips[i].data);
        EXPECT_EQ(videot[i].frames, kClips[i].frames);
        EXPECT_EQ(videot[i].position, 0.0f);
        ASSERT_NE(videot[i].name, nullptr);
        EXPECT_STREQ(videot[i].name, "");
    }
}

// Every embedded asset holds exactly the committed file, has the size its reader assumes, and
// no two overlap, so each really owns that many bytes.
TEST(Catalogue, EmbeddedBytesAreTheCommittedFilesAtTheirSizes) {
    struct Asset {
        const char *file;
        const unsigned char *data;
        size_t size;
    };
    std::vector<Asset> assets = {
        {"formula3.mod", formula3, size_t(kModuleSize)},
        {"texts.tga", texts, size_t(kTgaHeader + kTextsW * kTextsH + 26)},
        {"texture.tga", texture, size_t(kTgaHeader + kTextureSide * kTextureSide + 26)},
    };
    for (const Clip &c : kClips) assets.push_back({c.file, c.data, size_t(c.frames) * kFrame});
    EXPECT_EQ(assets[1].size, 69803u);
    EXPECT_EQ(assets[2].size, 65580u);
    for (const Asset &a : assets) {
        SCOPED_TRACE(a.file);
        std::vector<unsigned char> file = read_asset(a.file);
        ASSERT_EQ(file.size(), a.size);
        EXPECT_EQ(std::memcmp(a.data, file.data(), a.size), 0);
    }
    std::sort(assets.begin(), assets.end(),
              [](const Asset &a, const Asset &b) { return a.data < b.data; });
    for (size_t i = 0; i + 1 < assets.size(); i++)
        EXPECT_GE(size_t(assets[i + 1].data - assets[i].data), assets[i].size)
            << assets[i].file << " overlaps " << assets[i + 1].file;
}

// The loader converts the patterns in place, and a sample loop that ends at the last sample's
// end reads the byte after the image.
TEST(Catalogue, ModuleIsWritableAndFollowedByAZeroByte) {
    EXPECT_EQ(std::memcmp(formula3 + 1080, "M.K.", 4), 0);
    EXPECT_EQ(formula3[kModuleSize], 0);
    volatile unsigned char *p = formula3;
    unsigned char old = p[0];
    p[0] = (unsigned char)(old ^ 0xA5); // faults if the image landed in read-only memory
    EXPECT_EQ(p[0], old ^ 0xA5);
    p[0] = old;
}

TEST(Tga, HeadersAndFootersAreExact) {
    struct Case {
        const char *name;
        const unsigned char *tga;
        int w, h;
    } cases[] = {{"texts", texts, kTextsW, kTextsH},
                 {"texture", texture, kTextureSide, kTextureSide}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char header[18] = {0,
                                          0,
                                          3,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          (unsigned char)(c.w & 255),
                                          (unsigned char)(c.w >> 8),
                                          (unsigned char)(c.h & 255),
                                          (unsigned char)(c.h >> 8),
                                          8,
                                          0x20};
        EXPECT_EQ(std::memcmp(c.tga, header, 18), 0);
        const unsigned char *footer = c.tga + kTgaHeader + c.w * c.h;
        const unsigned char expected[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T',
                                            'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N',
                                            '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
        EXPECT_EQ(std::memcmp(footer, expected, 26), 0);
    }
}

TEST(Texts, EveryStripHasTextAndTheRowsBelowTheLastStripAreBlank) {
    for (int s = 0; s < 11; s++) EXPECT_GE(rightmost_lit_column(s), 0) << "strip " << s;
    for (int y = coord[11]; y < kTextsH; y++)
        for (int x = 0; x < kTextsW; x++)
            ASSERT_EQ(text_pixels()[y * kTextsW + x], 0) << "row " << y << " column " << x;
}

// The overlay drops the first pixel of every run of lit pixels; a stroke narrower than three
// pixels would be left one pixel wide or vanish.
TEST(Texts, EveryRunOfLitPixelsIsAtLeastThreeWide) {
    for (int s : kShownStrips)
        for (int y = coord[s]; y < coord[s + 1]; y++) {
            const unsigned char *row = text_pixels() + y * kTextsW;
            for (int x = 0; x < kTextsW;) {
                if (!row[x]) {
                    x++;
                    continue;
                }
                int start = x;
                while (x < kTextsW && row[x]) x++;
                EXPECT_GE(x - start, 3) << "strip " << s << " row " << y << " column " << start;
            }
        }
}

// text_put writes up to column x + 1 + the strip's rightmost lit column and down to row
// y + 1 + its height; no placement of the timeline may run past the frame.
TEST(Texts, EveryTimelinePlacementStaysInsideTheFrame) {
    int placed = 0;
    for (int r = 0; r < kTekstitRows; r++) {
        int s = tekstit[r][kTekstitIndex];
        if (s == kNoText) continue;
        placed++;
        int x = tekstit[r][kTekstitX], y = tekstit[r][kTekstitY];
        int height = coord[s + 1] - coord[s];
        EXPECT_LE(y + 1 + height, kH) << "tekstit row " << r << ", strip " << s;
        EXPECT_LE(x + 1 + rightmost_lit_column(s), kW - 1)
            << "tekstit row " << r << ", strip " << s;
    }
    EXPECT_GT(placed, 0);
}

TEST(Texture, SpansExactly0To182AndTilesAcrossItsEdges) {
    const unsigned char *t = texture + kTgaHeader;
    auto at = [&](int x, int y) { return int(t[(y & 255) * kTextureSide + (x & 255)]); };
    EXPECT_EQ(*std::min_element(t, t + kTextureSide * kTextureSide), 0);
    EXPECT_EQ(*std::max_element(t, t + kTextureSide * kTextureSide), 182);
    // The step across the wrap may be no rougher than the texture's steps in general.
    double inside_x = 0, inside_y = 0, wrap_x = 0, wrap_y = 0;
    for (int i = 0; i < kTextureSide; i++) {
        for (int j = 0; j < kTextureSide - 1; j++) {
            inside_x += std::abs(at(j + 1, i) - at(j, i));
            inside_y += std::abs(at(i, j + 1) - at(i, j));
        }
        wrap_x += std::abs(at(0, i) - at(255, i));
        wrap_y += std::abs(at(i, 0) - at(i, 255));
    }
    inside_x /= 255;
    inside_y /= 255;
    EXPECT_LE(wrap_x, 2.0 * inside_x);
    EXPECT_LE(wrap_y, 2.0 * inside_y);
}

// The blur and the feedback filter amplify single-pixel noise: fewer than 1% of the lit pixels
// may lack a lit 4-neighbour. No frame may be nearly empty or nearly full.
TEST(Clips, EveryFrameIsLitWithinLimitsWithoutLoosePixels) {
    for (int n = 0; n < 10; n++)
        for (int f = 0; f < kClips[n].frames; f++) {
            const unsigned char *fr = kClips[n].data + f * kFrame;
            int count = 0, loose = 0;
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++) {
                    if (!lit(fr, x, y)) continue;
                    count++;
                    bool nb = (x > 0 && lit(fr, x - 1, y)) || (x < kW - 1 && lit(fr, x + 1, y)) ||
                              (y > 0 && lit(fr, x, y - 1)) || (y < kH - 1 && lit(fr, x, y + 1));
                    loose += !nb;
                }
            double frac = double(count) / (kW * kH);
            EXPECT_GE(frac, 0.03) << "clip " << n << " frame " << f;
            EXPECT_LE(frac, 0.70) << "clip " << n << " frame " << f;
            EXPECT_LT(loose, 0.01 * count) << "clip " << n << " frame " << f;
        }
}

// Where a clip is added onto the tunnel, the tunnel must show around the subject: at least
// half of the frame's 8 x 8 cells are entirely dark on every frame.
TEST(Clips, ClipsOverTheTunnelLeaveMostOfTheFrameDark) {
    for (int n = 0; n < 10; n++) {
        if (!kClips[n].on_tunnel) continue;
        for (int f = 0; f < kClips[n].frames; f++) {
            const unsigned char *fr = kClips[n].data + f * kFrame;
            int dark_cells = 0;
            for (int cy = 0; cy < kH / 8; cy++)
                for (int cx = 0; cx < kW / 8; cx++) {
                    bool any = false;
                    for (int y = 0; y < 8; y++) any = any || fr[(cy * 8 + y) * 40 + cx];
                    dark_cells += !any;
                }
            EXPECT_GE(dark_cells, (kW / 8) * (kH / 8) / 2) << "clip " << n << " frame " << f;
        }
    }
}

// The player shows frames 0, 2, 4, ... and then the odd ones backwards, round and round. Along
// that order the picture changes at every step (the motion never stalls), and the step from the
// last shown frame back to the first is no bigger than the biggest step inside the loop (every
// clip here is laid out as a seamless loop, so it may not jump where it closes).
TEST(Clips, PlayOrderMovesAtEveryStepAndLoopsWithoutAJump) {
    for (int n = 0; n < 10; n++) {
        SCOPED_TRACE("clip " + std::to_string(n));
        const int frames = kClips[n].frames;
        auto frame = [&](int f) { return kClips[n].data + f * kFrame; };
        int biggest_inside = 0;
        for (int p = 0; p + 1 < frames; p++) {
            int d =
                frame_difference(frame(shown_frame(p, frames)), frame(shown_frame(p + 1, frames)));
            EXPECT_GT(d, 0) << "position " << p;
            biggest_inside = std::max(biggest_inside, d);
        }
        EXPECT_LE(frame_difference(frame(shown_frame(frames - 1, frames)), frame(0)),
                  biggest_inside);
    }
}

// The strips are ORed onto the picture, so a strip over lit clip pixels vanishes. Every
// (text row, clip) pair that the two tables can put on screen together is found by looking up
// every music position of the show (every song position up to the last, rows 0..63). The strip's
// box is the extent of its ink as the overlay writes it (one column to the left of the source,
// since a lit pixel ORs its right-hand neighbour in) widened by the tremble of one row down and one
// column right. Where the player is in the clip depends on the history, so every frame counts.
struct StripOverClip {
    int text_row, clip;
};

std::vector<StripOverClip> strips_over_clips() {
    std::vector<StripOverClip> pairs;
    for (int song = 0; song * 100 <= kLastPosition; song++)
        for (int row = 0; row < 64; row++) {
            const int pos = song * 100 + row;
            const int t = tekstit_row(pos), o = osat_row(pos);
            if (t < 0 || o < 0 || tekstit[t][kTekstitIndex] == kNoText) continue;
            const int bits = osat[o][kOsatEffectBits];
            if (bits & 0x20) continue; // no clip drawn
            const StripOverClip p{t, (bits % 16) % 10};
            bool seen = false;
            for (const StripOverClip &q : pairs)
                seen = seen || (q.text_row == p.text_row && q.clip == p.clip);
            if (!seen) pairs.push_back(p);
        }
    return pairs;
}

struct Box {
    int x0, y0, x1, y1; // inclusive, clipped to the frame
};

Box strip_box(int text_row) {
    const int s = tekstit[text_row][kTekstitIndex];
    int left = kTextsW, right = -1, top = kTextsH, bottom = -1;
    for (int y = coord[s]; y < coord[s + 1]; y++)
        for (int x = 0; x < kTextsW; x++)
            if (text_pixels()[y * kTextsW + x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y - coord[s]);
                bottom = std::max(bottom, y - coord[s]);
            }
    const int x = tekstit[text_row][kTekstitX], y = tekstit[text_row][kTekstitY];
    return {std::max(0, x + left - 1), std::max(0, y + top), std::min(kW - 1, x + 1 + right),
            std::min(kH - 1, y + 1 + bottom)};
}

TEST(Clips, EveryStripLiesOnDarkClipPixelsWhereverTheTimelinePlacesIt) {
    const std::vector<StripOverClip> pairs = strips_over_clips();
    // Read off the two tables by hand: the opening's lines over the hands (clip 7), the
    // captions over the walker (5), the glass (8) and the face (6), the shouts over the hands
    // and the finger (9), and the line in three parts over the dancer (1) and the countdown (0).
    // Row 7 starts at 531 while the walker still runs until 532.
    const StripOverClip expected[] = {
        {1, 7},  {2, 7},  {4, 5},  {5, 8},  {6, 5},  {7, 5},  {7, 8},  {8, 6},
        {9, 8},  {10, 6}, {11, 5}, {13, 7}, {15, 7}, {17, 1}, {18, 1}, {20, 0},
        {21, 1}, {22, 1}, {24, 0}, {26, 9}, {28, 9}, {30, 1}, {31, 1}, {33, 0},
    };
    ASSERT_EQ(pairs.size(), std::size(expected));
    for (size_t i = 0; i < pairs.size(); i++) {
        EXPECT_EQ(pairs[i].text_row, expected[i].text_row) << "pair " << i;
        EXPECT_EQ(pairs[i].clip, expected[i].clip) << "pair " << i;
    }
    for (const StripOverClip &p : pairs) {
        const Box b = strip_box(p.text_row);
        const int area = (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
        ASSERT_GT(area, 0);
        int worst = 0, worst_frame = -1;
        for (int f = 0; f < kClips[p.clip].frames; f++) {
            const unsigned char *fr = kClips[p.clip].data + f * kFrame;
            int n = 0;
            for (int y = b.y0; y <= b.y1; y++)
                for (int x = b.x0; x <= b.x1; x++) n += lit(fr, x, y);
            if (n > worst) worst = n, worst_frame = f;
        }
        EXPECT_LE(worst, area / 50)
            << "tekstit row " << p.text_row << " (strip " << tekstit[p.text_row][kTekstitIndex]
            << ") over clip " << p.clip << ": frame " << worst_frame << " lights " << worst
            << " of the box's " << area << " pixels";
    }
}

// At a fifth of the normal speed and below the player shows each pair of neighbouring frames
// cross-faded over several pictures; where they differ much, the blend shows two grey pictures
// instead of one moving one (ghost wings on the bird). Every clip the timeline plays that slowly
// changes at most 2.5% of the frame's pixels from one frame to the next in play order, the
// step where the loop closes included.
TEST(Clips, ClipsPlayedSlowlyChangeLittleBetweenNeighbouringFrames) {
    std::vector<int> slow;
    for (int r = 0; r < kOsatRows; r++) {
        const int bits = osat[r][kOsatEffectBits];
        const int clip = (bits % 16) % 10;
        if ((bits & 0x20) || osat[r][kOsatVideoSpeed] > 20) continue;
        if (std::find(slow.begin(), slow.end(), clip) == slow.end()) slow.push_back(clip);
    }
    // Read off the table: the bird opens the show at 0.2 and 0.1, the nut turns at 0.1 at 348.
    ASSERT_EQ(slow, (std::vector<int>{7, 4}));
    for (int n : slow) {
        const int frames = kClips[n].frames;
        auto frame = [&](int f) { return kClips[n].data + f * kFrame; };
        for (int p = 0; p < frames; p++) {
            const int d = frame_difference(frame(shown_frame(p, frames)),
                                           frame(shown_frame((p + 1) % frames, frames)));
            EXPECT_LE(d, kW * kH / 40) << "clip " << n << " position " << p;
        }
    }
}

} // namespace
