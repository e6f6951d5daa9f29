// Uncompressed greyscale TGA images as the show embeds them: 18-byte header (type 3, 8 bits
// per pixel, top-left origin), the pixels, and the 26-byte TGA 2.0 footer.
#pragma once

#include <vector>

#include "data/catalogue.h"

namespace vis {

constexpr int kTgaHeader = NITRATE_PICTURE_HEADER_BYTES;
constexpr int kTgaFooter = NITRATE_PICTURE_FOOTER_BYTES;

std::vector<unsigned char> make_tga(int w, int h, const std::vector<unsigned char> &pixels);

} // namespace vis
