// Readability of the text strips: each strip the timeline shows is laid over a black frame by
// the real overlay at its first placement, cut out, enlarged and read back with tesseract.
#include "data/catalogue.h"
#include "demo/timeline.h"
#include "effects/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 200;
constexpr int kScale = 4;   // enlargement before reading
constexpr int kMargin = 24; // white border around the text

struct Expected {
    int strip;
    const char *words;
};
const Expected kStrips[] = {{0, "ONE FRAME"},    {1, "NITRATE"},    {2, "FROM THE VAULT"},
                            {4, "KEEP WALKING"}, {5, "HOLD STILL"}, {6, "FILL IT UP"},
                            {8, "AT A"},         {9, "TIME"},       {10, "BURN"}};

// Letters only, upper case, spaces dropped: the title is set with wide letter spacing, and
// punctuation is not the point.
std::string letters(const std::string &s) {
    std::string out;
    for (char c : s)
        if (std::isalpha((unsigned char)c)) out += char(std::toupper((unsigned char)c));
    return out;
}

std::string read_strip(int strip, int x, int y, const std::string &dir) {
    std::vector<unsigned char> frame(kW * kH, 0);
    text_put(frame.data(), x, y, strip, 0);
    const int h = coord[strip + 1] - coord[strip] + 1, w = kW - x;
    const int ow = w * kScale + 2 * kMargin, oh = h * kScale + 2 * kMargin;
    std::vector<unsigned char> img(size_t(ow) * oh, 255);
    for (int yy = 0; yy < h * kScale; yy++)
        for (int xx = 0; xx < w * kScale; xx++)
            img[size_t(yy + kMargin) * ow + xx + kMargin] =
                (unsigned char)(255 - frame[(y + yy / kScale) * kW + x + xx / kScale]);
    std::string path = dir + "/strip" + std::to_string(strip) + ".pgm";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return "<cannot write " + path + ">";
    std::fprintf(f, "P5 %d %d 255\n", ow, oh);
    std::fwrite(img.data(), 1, img.size(), f);
    std::fclose(f);
    std::string cmd = "tesseract " + path + " stdout --psm 7 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return "<cannot run tesseract>";
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    int rc = pclose(p);
    if (rc != 0) return "<tesseract failed>";
    return text;
}

TEST(TextStrips, TesseractReadsEveryShownStripAtItsPlacement) {
    std::string dir = testing::TempDir() + "nitrate_ocr_XXXXXX";
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    for (const Expected &e : kStrips) {
        int row = -1;
        for (int r = 0; r < kTekstitRows && row < 0; r++)
            if (tekstit[r][kTekstitIndex] == e.strip) row = r;
        ASSERT_GE(row, 0) << "strip " << e.strip << " is never placed";
        std::string read =
            read_strip(e.strip, tekstit[row][kTekstitX], tekstit[row][kTekstitY], dir);
        EXPECT_EQ(letters(read), letters(e.words)) << "strip " << e.strip << " read as: " << read;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
