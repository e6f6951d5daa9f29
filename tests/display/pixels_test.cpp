/*
 * Checks two pixel converters. koelli_convert_8 writes n 32-bit words by looking up each source
 * byte in a 256-entry palette. koelli_convert_swap32 copies n words with their first and third
 * bytes exchanged and the fourth set to zero.
 */
#include "display/palette.h"
#include "display/pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(Pixels, EightBitFrameGoesThroughThePalette) {
    // The identity ramp makes each entry a grey equal to its own index, so every output byte
    // except alpha equals the source byte.
    burnpalette(1, 0);
    std::vector<uint8_t> frame(320 * 200);
    // The pattern i * 7 + (i >> 9), cut to eight bits, reaches every byte value. The 0xdeadbeef
    // fill would show any word left unwritten.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    std::vector<uint32_t> staged(frame.size(), 0xdeadbeef);
    koelli_convert_8(staged.data(), frame.data(), static_cast<int>(frame.size()),
                     koelli_palette_entries());
    for (size_t i = 0; i < frame.size(); ++i) {
        const unsigned char *px = reinterpret_cast<const unsigned char *>(&staged[i]);
        ASSERT_EQ(px[0], frame[i]) << "pixel " << i;
        ASSERT_EQ(px[1], frame[i]) << "pixel " << i;
        ASSERT_EQ(px[2], frame[i]) << "pixel " << i;
        ASSERT_EQ(px[3], 255) << "pixel " << i;
    }
}

TEST(Pixels, EightBitConversionWritesExactlyNWords) {
    const uint32_t pal[256] = {0x11223344};
    const uint8_t src[3] = {0, 0, 0};
    // dst[0] and dst[4] guard both ends. With every source byte at 0, every written word is
    // palette entry 0.
    uint32_t dst[5] = {1, 1, 1, 1, 1};
    koelli_convert_8(dst + 1, src, 3, pal);
    EXPECT_EQ(dst[0], 1u);
    EXPECT_EQ(dst[1], 0x11223344u);
    EXPECT_EQ(dst[3], 0x11223344u);
    EXPECT_EQ(dst[4], 1u);
}

TEST(Pixels, ChannelSwapExchangesFirstAndThirdBytesAndClearsTheFourth) {
    const unsigned char in[8] = {10, 20, 30, 40, 0xff, 0x80, 0x01, 0xfe};
    uint32_t words[2];
    // Bytes go in and out through memcpy, so the expected layout does not depend on byte order.
    std::memcpy(words, in, sizeof in);
    uint32_t out[2];
    koelli_convert_swap32(out, words, 2);
    unsigned char bytes[8];
    std::memcpy(bytes, out, sizeof bytes);
    const unsigned char expected[8] = {30, 20, 10, 0, 0x01, 0x80, 0xff, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

} // namespace
