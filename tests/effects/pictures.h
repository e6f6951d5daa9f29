// Test pictures made in code for the effect tests, and small helpers over frame buffers.
// pictures.cpp also defines the catalogue's texture and texts images (synthetic stand-ins:
// the effect tests do not link the embedded content).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/frame.h"

namespace pictures {

// Texel i (row i div 256, column i mod 256) of the synthetic texture: values 0..182.
unsigned char texel(int i);
constexpr int kBrightestTexel = 182;

// Pixel of the synthetic text picture (207 x 337). Row 0 (strip 0) holds the hand-made runs:
// columns 10..12 = 200, 210, 220; an isolated 77 at column 20; 254, 254 at columns 30, 31.
// Row 1 is blank; rows 335 and 336 are blank; every other row carries a pattern of lit runs,
// including lit pixels at column 206.
unsigned char text_pixel(int row, int col);
constexpr int kTextsWidth = 207;
constexpr int kTextsHeight = 337;

// 64000-byte frames: a diagonal gradient, a checkerboard of 8-pixel squares (values lo/hi),
// a uniform frame and pseudo-random bytes from a seed.
std::vector<unsigned char> gradient();
std::vector<unsigned char> checkerboard(unsigned char lo, unsigned char hi);
std::vector<unsigned char> uniform(unsigned char v);
std::vector<unsigned char> noisy(uint32_t seed);

// Equal frames, or a failure naming the first differing pixel (x, y) and how many differ.
::testing::AssertionResult same_frame(const unsigned char *got, const unsigned char *want,
                                      size_t n = kScreenBytes);
inline ::testing::AssertionResult same_frame(const std::vector<unsigned char> &got,
                                             const std::vector<unsigned char> &want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    return same_frame(got.data(), want.data(), got.size());
}

// FNV-1a 64-bit hash of a byte range (the golden frames pin it).
uint64_t fnv1a(const unsigned char *bytes, size_t n);
inline uint64_t fnv1a(const std::vector<unsigned char> &v) {
    return fnv1a(v.data(), v.size());
}

// Writes the frame as a PGM into the test temp directory when NITRATE_DUMP_FRAMES is set,
// so a golden frame can be looked at before its hash is pinned. Returns the path or "".
std::string dump_pgm(const std::string &name, const unsigned char *frame, int width = kScreenWidth,
                     int height = kScreenHeight);

// A frame buffer with guard bytes on both sides, to catch writes just outside it.
class guarded_frame {
  public:
    static constexpr size_t kGuard = 4096;
    static constexpr unsigned char kGuardValue = 0xA5;
    explicit guarded_frame(unsigned char fill = 0);
    unsigned char *data() { return bytes_.data() + kGuard; }
    unsigned char &operator[](size_t i) { return bytes_[kGuard + i]; }
    bool guards_intact() const;

  private:
    std::vector<unsigned char> bytes_;
};

} // namespace pictures
