/*
 * Builds the bytes of the capture's pictures from 8-bit grey buffers: the YUV4MPEG2 header and
 * frames, where the grey values go in as the Y plane and any chroma planes are filled with 128,
 * and grey PNGs encoded in memory through libpng, whose write callback appends to a vector.
 */
#include "tools/capture/output.h"

#include <cstring>

#include <png.h>

std::string y4m_header(int width, int height, int fps, bool mono) {
    // For example, 1600x1000 at 25 fps, not mono, gives "YUV4MPEG2 W1600 H1000 F25:1 Ip A1:1
    // C420jpeg XCOLORRANGE=FULL".
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
           std::to_string(fps) + ":1 Ip A1:1 " + (mono ? "Cmono" : "C420jpeg") +
           " XCOLORRANGE=FULL\n";
}

void y4m_frame(const uint8_t *grey, int width, int height, bool mono, std::vector<uint8_t> *out) {
    static const char kFrame[] = "FRAME\n";
    const size_t luma = static_cast<size_t>(width) * height;
    // 4:2:0 chroma planes round odd sides up; 128 is neutral (no colour).
    const size_t chroma = mono ? 0 : static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    // The frame is the 6-byte tag, then the luma, then two chroma planes. At 1600x1000 in 4:2:0
    // that is 6 + 1,600,000 + 2 × 400,000 = 2,400,006 bytes.
    out->resize(sizeof kFrame - 1 + luma + 2 * chroma);
    uint8_t *p = out->data();
    std::memcpy(p, kFrame, sizeof kFrame - 1);
    std::memcpy(p + sizeof kFrame - 1, grey, luma);
    std::memset(p + sizeof kFrame - 1 + luma, 128, 2 * chroma);
}

namespace {

void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output is a vector in memory, so there is nothing to flush.
void png_no_flush(png_structp) {}

} // namespace

bool png_encode_grey(const uint8_t *pixels, int width, int height, std::vector<uint8_t> *out) {
    out->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, so both structs are freed here; *out
    // may then hold part of a PNG.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_no_flush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
