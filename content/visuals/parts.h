// The parts of the visual generator; each returns false after printing a message.
#pragma once

#include <string>
#include <vector>

namespace vis {

// The text strips as a 207 x 337 TGA image (69803 bytes).
bool make_texts(std::vector<unsigned char> &tga);

// The tunnel texture as a 256 x 256 TGA image (65580 bytes), values 0..182, tileable.
bool make_texture(std::vector<unsigned char> &tga);

// Clip n (0..9) of the show: frames x 8000 bytes of one-bit frames.
struct clip_info {
    const char *file;
    int frames;
};
extern const clip_info kClips[10];
bool make_clip(int n, std::vector<unsigned char> &bytes);

} // namespace vis
