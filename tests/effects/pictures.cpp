/*
 * Builds the inputs shared by the effect tests. Two TGA-style byte arrays are generated at compile
 * time byte by byte: texture holds a 256 x 256 texel grid, and texts a 207 x 337 picture of lit
 * runs with marker pixels in row 0. texel and text_pixel read them past the 18-byte header. Screen
 * frames come from gradient, checkerboard, uniform and noisy, all deterministic. same_frame, fnv1a
 * and dump_pgm compare, hash and optionally save frames, and guarded_frame surrounds a frame with
 * guard bytes.
 */
#include "tests/effects/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "data/catalogue.h"
#include "tests/support/tool_support.h"

namespace {

constexpr int kTgaHeader = 18;

constexpr unsigned char texel_value(int i) {
    const int row = i >> 8, col = i & 255;
    // The % 183 keeps every texel in 0..182; for example, i = 257 is row 1, column 1, giving 3 + 5
    // + 0 = 8.
    return static_cast<unsigned char>((row * 3 + col * 5 + ((row ^ col) & 31)) % 183);
}

constexpr unsigned char text_value(int row, int col) {
    if (row == 0) {
        switch (col) {
        case 10:
            return 200;
        case 11:
            return 210;
        case 12:
            return 220;
        case 20:
            return 77;
        case 30:
        case 31:
            return 254;
        default:
            return 0;
        }
    }
    // A lit pixel is 1 + (...) % 255, so it lies in 1..255 and is never 0. For example, row 2,
    // column 1 gives 13 % 11 = 2, so it is lit with 1 + 23 = 24.
    if (row == 1 || row >= 335) return 0;
    // Runs of lit pixels of varying length; column 206 is lit on some rows.
    if ((col * 7 + row * 3) % 11 >= 6) return 0;
    return static_cast<unsigned char>(1 + (col * 13 + row * 5) % 255);
}

// A greyscale TGA header: type 3, width and height little-endian, 8 bits, top-left origin.
constexpr unsigned char tga_header(int b, int width, int height) {
    // For a height of 337, bytes 14 and 15 are 81 and 1.
    switch (b) {
    case 2:
        return 3;
    case 12:
        return static_cast<unsigned char>(width & 255);
    case 13:
        return static_cast<unsigned char>(width >> 8);
    case 14:
        return static_cast<unsigned char>(height & 255);
    case 15:
        return static_cast<unsigned char>(height >> 8);
    case 16:
        return 8;
    case 17:
        return 0x20;
    default:
        return 0;
    }
}

constexpr unsigned char texture_byte(int b) {
    // The array has 65600 entries, so 46 zero bytes follow the texels.
    if (b < kTgaHeader) return tga_header(b, 256, 256);
    if (b < kTgaHeader + 65536) return texel_value(b - kTgaHeader);
    return 0; // (the footer is not read by the effects)
}

constexpr unsigned char texts_byte(int b) {
    // 207 x 337 = 69759 pixels after the header leaves 111 zero bytes at the end of the 69888
    // entries.
    if (b < kTgaHeader) return tga_header(b, 207, 337);
    const int p = b - kTgaHeader;
    if (p < 207 * 337) return text_value(p / 207, p % 207);
    return 0;
}

} // namespace

// The two pictures, generated at compile time byte by byte.
#define NR_1(f, b) f(b),
// Each level expands four copies of the one below, so NR_65536 gives f(b) through f(b + 65535),
// each a comma-ended constant expression.
#define NR_4(f, b) NR_1(f, b) NR_1(f, (b) + 1) NR_1(f, (b) + 2) NR_1(f, (b) + 3)
#define NR_16(f, b) NR_4(f, b) NR_4(f, (b) + 4) NR_4(f, (b) + 8) NR_4(f, (b) + 12)
#define NR_64(f, b) NR_16(f, b) NR_16(f, (b) + 16) NR_16(f, (b) + 32) NR_16(f, (b) + 48)
#define NR_256(f, b) NR_64(f, b) NR_64(f, (b) + 64) NR_64(f, (b) + 128) NR_64(f, (b) + 192)
#define NR_1024(f, b) NR_256(f, b) NR_256(f, (b) + 256) NR_256(f, (b) + 512) NR_256(f, (b) + 768)
#define NR_4096(f, b)                                                                              \
    NR_1024(f, b) NR_1024(f, (b) + 1024) NR_1024(f, (b) + 2048) NR_1024(f, (b) + 3072)
#define NR_16384(f, b)                                                                             \
    NR_4096(f, b) NR_4096(f, (b) + 4096) NR_4096(f, (b) + 8192) NR_4096(f, (b) + 12288)
#define NR_65536(f, b)                                                                             \
    NR_16384(f, b) NR_16384(f, (b) + 16384) NR_16384(f, (b) + 32768) NR_16384(f, (b) + 49152)

// A const array at namespace scope has internal linkage by default; extern gives it external
// linkage.
extern const unsigned char texture[] = {NR_65536(texture_byte, 0) NR_64(texture_byte, 65536)};
extern const unsigned char texts[] = {NR_65536(texts_byte, 0) NR_4096(texts_byte, 65536)
                                          NR_256(texts_byte, 69632)};

namespace pictures {

unsigned char texel(int i) {
    // i runs over 0..65535, the pixel bytes after the header.
    return texture[kTgaHeader + i];
}

unsigned char text_pixel(int row, int col) {
    return texts[kTgaHeader + row * kTextsWidth + col];
}

std::vector<unsigned char> gradient() {
    std::vector<unsigned char> f(kScreenBytes);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            f[y * kScreenWidth + x] = static_cast<unsigned char>((x * 3 / 4 + y) & 255);
    return f;
}

std::vector<unsigned char> checkerboard(unsigned char lo, unsigned char hi) {
    std::vector<unsigned char> f(kScreenBytes);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            f[y * kScreenWidth + x] = ((x / 8 + y / 8) & 1) ? hi : lo;
    return f;
}

std::vector<unsigned char> uniform(unsigned char v) {
    return std::vector<unsigned char>(kScreenBytes, v);
}

std::vector<unsigned char> noisy(uint32_t seed) {
    // The same seed always gives the same frame.
    std::mt19937 rng(seed);
    std::vector<unsigned char> f(kScreenBytes);
    for (auto &b : f) b = static_cast<unsigned char>(rng() & 255);
    return f;
}

::testing::AssertionResult same_frame(const unsigned char *got, const unsigned char *want,
                                      size_t n) {
    // first == n marks that no difference has been found yet. The position is reported with the
    // screen width, even for frames of another size.
    size_t first = n, count = 0;
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) {
            if (first == n) first = i;
            ++count;
        }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count << " pixels differ, the first at (" << first % kScreenWidth << ", "
           << first / kScreenWidth << "): got " << int(got[first]) << ", want " << int(want[first]);
}

uint64_t fnv1a(const unsigned char *bytes, size_t n) {
    return test_support::fnv1a(bytes, n);
}

std::string dump_pgm(const std::string &name, const unsigned char *frame, int width, int height) {
    // Returns an empty path when the variable is unset or the file cannot be opened.
    if (!std::getenv("NITRATE_DUMP_FRAMES")) return "";
    const std::string path = ::testing::TempDir() + name + ".pgm";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    std::fprintf(f, "P5\n%d %d\n255\n", width, height);
    std::fwrite(frame, 1, static_cast<size_t>(width) * height, f);
    std::fclose(f);
    return path;
}

// Layout: kGuard guard bytes, then the frame, then kGuard more guard bytes.
guarded_frame::guarded_frame(unsigned char fill) : bytes_(kScreenBytes + 2 * kGuard, kGuardValue) {
    std::fill(bytes_.begin() + kGuard, bytes_.begin() + kGuard + kScreenBytes, fill);
}

// Checks both margins byte by byte against kGuardValue.
bool guarded_frame::guards_intact() const {
    for (size_t i = 0; i < kGuard; ++i)
        if (bytes_[i] != kGuardValue || bytes_[kGuard + kScreenBytes + i] != kGuardValue)
            return false;
    return true;
}

} // namespace pictures
