// Tunnel: a fixed distortion map into the 256 x 256 texture plus one offset per frame.
#include "effects/tunneli.h"

#include <cmath>

#include "data/catalogue.h"

int32_t muunnos[kScreenBytes];

namespace {

constexpr int kTextureSide = 256; // the map wraps its offsets at 256 texels
static_assert(texture_picture.width == kTextureSide && texture_picture.height == kTextureSide,
              "the map and its mask are built for a texture of this size");
constexpr int kTexels = kTextureSide * kTextureSide;
constexpr unsigned char kThresholdLit = 150;

float cos_table[kScreenHeight]; // row term 0.1 cos(0.01 r)
float sin_table[kScreenWidth];  // column term 0.05 sin(0.1 c)

} // namespace

void init_tunneli() {
    // Each term is computed in double and rounded to single; entry 0 is set directly.
    cos_table[0] = 0.1f;
    for (int r = 1; r < kScreenHeight; ++r)
        cos_table[r] = static_cast<float>(std::cos(0.01 * r) * 0.1);
    sin_table[0] = 0.0f;
    for (int c = 1; c < kScreenWidth; ++c)
        sin_table[c] = static_cast<float>(std::sin(0.1 * c) * 0.05);

    // The map itself is all single precision: the denominator, the quotient and the sum; u and
    // v truncate towards zero.
    for (int r = 0; r < kScreenHeight; ++r) {
        for (int c = 0; c < kScreenWidth; ++c) {
            const float den = (cos_table[r] + 1.0f) + sin_table[c];
            int32_t entry = 0;
            if (den != 0.0f && !std::isnan(den)) {
                const int32_t u = static_cast<int32_t>(static_cast<float>(c - 160) / den + 160.0f);
                const int32_t v = static_cast<int32_t>(static_cast<float>(r - 100) / den + 100.0f);
                entry = u + kTextureSide * v;
                if (v > 255) entry -= kTexels;
            }
            muunnos[kScreenWidth * r + c] = entry;
        }
    }
}

void tunneli(unsigned char *dst, int32_t t, int32_t threshold) {
    // Remainders keep the sign of the dividend; 2t is taken in 64 bits so no t overflows.
    const int32_t xoff = static_cast<int32_t>((2 * static_cast<int64_t>(t)) % kTextureSide);
    const int32_t yoff =
        static_cast<int32_t>((std::sin(0.01 * t) + 1.0) * 100.0) % kTextureSide; // 0..200
    const int32_t base = kTextureSide * yoff + xoff;
    const unsigned char *texels = texture + kPictureHeader;

    // base + entry lies within 819..105018 for every t, so the remainder by 65536 is the low
    // 16 bits; the mask also keeps any index inside the texture.
    if (threshold == 0) {
        for (int p = 0; p < kScreenBytes; ++p) dst[p] = texels[(base + muunnos[p]) & (kTexels - 1)];
    } else {
        // The two levels by texel value, decided once per frame (signed comparison).
        unsigned char level[256];
        for (int v = 0; v < 256; ++v) level[v] = v > threshold ? kThresholdLit : 0;
        for (int p = 0; p < kScreenBytes; ++p)
            dst[p] = level[texels[(base + muunnos[p]) & (kTexels - 1)]];
    }
}
