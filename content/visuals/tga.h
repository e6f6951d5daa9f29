// Uncompressed greyscale TGA images as the show embeds them: 18-byte header (type 3, 8 bits
// per pixel, top-left origin), the pixels, and the 26-byte TGA 2.0 footer.
#pragma once

#include <vector>

namespace vis {

constexpr int kTgaHeader = 18;
constexpr int kTgaFooter = 26;

std::vector<unsigned char> make_tga(int w, int h, const std::vector<unsigned char> &pixels);

} // namespace vis
