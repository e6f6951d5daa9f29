/*
 * Checks the shared palette table. koelli_palette sets one entry from three channel values,
 * burnpalette fills every entry with a grey ramp, and koelli_palette_entries exposes the table.
 * Expected entries are built with packed(), which puts red in the lowest byte and 0xff alpha in
 * the highest. Because the table is global, each test writes the entries it reads before reading
 * them.
 */
#include "display/palette.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

uint32_t packed(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16 | 0xff000000u;
}

int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

TEST(Palette, EntryBytesAreRedGreenBlueAlphaInMemory) {
    koelli_palette(7, 10, 20, 30);
    const unsigned char *bytes =
        reinterpret_cast<const unsigned char *>(&koelli_palette_entries()[7]);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 30);
    EXPECT_EQ(bytes[3], 255);
}

TEST(Palette, KeepsOnlyTheLowEightBitsOfEachChannel) {
    // 0x1ff keeps 0xff, -1 becomes 0xff, and 256 + 17 becomes 17.
    koelli_palette(3, 0x1ff, -1, 256 + 17);
    EXPECT_EQ(koelli_palette_entries()[3], packed(0xff, 0xff, 17));
}

TEST(Palette, IndexesOutsideTheTableChangeNothing) {
    // A known state is set first, so the snapshot does not depend on which tests ran before.
    burnpalette(1, 0);
    uint32_t before[kPaletteEntries];
    for (int i = 0; i < kPaletteEntries; ++i) before[i] = koelli_palette_entries()[i];
    for (int index : {256, -1, 1000, INT32_MIN}) koelli_palette(index, 1, 2, 3);
    for (int i = 0; i < kPaletteEntries; ++i)
        EXPECT_EQ(koelli_palette_entries()[i], before[i]) << i;
}

// Entry i becomes the grey clamp255(i * slope - offset). With slope 0 and offset -300, every entry
// is 300, clamped to 255.
TEST(Palette, BurnpaletteRamps) {
    struct Case {
        int slope, offset;
    } cases[] = {{1, 0}, {2, 0}, {1, 100}, {-1, -255}, {0, -300}, {3, 50}};
    for (const Case &c : cases) {
        burnpalette(c.slope, c.offset);
        for (int i = 0; i < kPaletteEntries; ++i) {
            const int g = clamp255(i * c.slope - c.offset);
            ASSERT_EQ(koelli_palette_entries()[i], packed(g, g, g))
                << "slope " << c.slope << " offset " << c.offset << " entry " << i;
        }
    }
    // Spot checks of the shapes: identity, saturation at 128 for slope 2, falling ramp.
    burnpalette(2, 0);
    EXPECT_EQ(koelli_palette_entries()[127], packed(254, 254, 254));
    EXPECT_EQ(koelli_palette_entries()[128], packed(255, 255, 255));
    burnpalette(-1, -255);
    EXPECT_EQ(koelli_palette_entries()[0], packed(255, 255, 255));
    EXPECT_EQ(koelli_palette_entries()[255], packed(0, 0, 0));
    burnpalette(1, 100);
    EXPECT_EQ(koelli_palette_entries()[100], packed(0, 0, 0));
    EXPECT_EQ(koelli_palette_entries()[101], packed(1, 1, 1));
}

} // namespace
