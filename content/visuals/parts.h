// The parts of the visual generator; each returns false after printing a message.
#pragma once

#include <string>
#include <vector>

namespace vis {

// The text strips as a TGA image of texts_picture's size (data/catalogue.h).
bool make_texts(std::vector<unsigned char> &tga);

// The tunnel texture as a TGA image of texture_picture's size, values 0..182, tileable.
bool make_texture(std::vector<unsigned char> &tga);

// Clip n of the show (kClipAssets[n] of data/catalogue.h gives its file and frame count):
// its one-bit frames back to back.
bool make_clip(int n, std::vector<unsigned char> &bytes);

} // namespace vis
