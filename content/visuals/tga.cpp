#include "content/visuals/tga.h"

#include <cstring>

namespace vis {

std::vector<unsigned char> make_tga(int w, int h, const std::vector<unsigned char> &pixels) {
    const size_t npix = size_t(w) * h;
    std::vector<unsigned char> b(kTgaHeader + npix + kTgaFooter, 0);
    b[2] = 3; // uncompressed greyscale
    b[12] = (unsigned char)(w & 0xff);
    b[13] = (unsigned char)(w >> 8);
    b[14] = (unsigned char)(h & 0xff);
    b[15] = (unsigned char)(h >> 8);
    b[16] = 8;    // bits per pixel
    b[17] = 0x20; // top-left origin
    std::memcpy(&b[kTgaHeader], pixels.data(), npix);
    // Footer: extension and developer area offsets (both 0), then the signature with its
    // terminating zero byte.
    static const char kSignature[] = "TRUEVISION-XFILE.";
    static_assert(8 + sizeof kSignature == kTgaFooter, "footer is 26 bytes");
    std::memcpy(&b[kTgaHeader + npix + 8], kSignature, sizeof kSignature);
    return b;
}

} // namespace vis
