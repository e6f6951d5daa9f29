// assetgen_icon: the program's icon in the show's own look, grey only: the textured tunnel seen
// down its axis, framed as one picture of a film strip (black edges with sprocket holes), with
// film grain on top. Written as PNG files nitrate-SIZE.png for the desktop's icon theme sizes,
// as nitrate.xpm (32 x 32) for menus that take XPM and for the show's window (display/ includes
// it), and as nitrate.ico, the Windows icon with the same pictures at every size. Every pixel is
// the mean of 4 x 4 samples, so the larger sizes stay clean; the grain comes from a fixed seed,
// so the files are the same on every run. At 16 x 16 the tunnel's texture is finer than a pixel
// and would average to a dark blur: that size is drawn of its own, the same picture reduced to
// what reads at that size (kIcon16).
#include "content/assetgen.h"
#include "content/save.h"
#include "content/visuals/parts.h"
#include "content/visuals/raster.h"
#include "content/visuals/tga.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTexSize = texture_picture.width; // the tunnel texture, square
constexpr int kSamples = 4;                     // per side of each pixel
constexpr int kPngSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kSmallSize = 16; // drawn of its own (icon16_sample)
constexpr int kPngInIco = 256; // the sizes the icon file holds as PNG (Windows Vista on)
constexpr int kXpmSize = 32;

struct icon_texture {
    std::vector<unsigned char> px; // kTexSize x kTexSize, values 0..182
    double at(double u, double v) const {
        const int x = static_cast<int>(std::floor(u)) & (kTexSize - 1);
        const int y = static_cast<int>(std::floor(v)) & (kTexSize - 1);
        return px[size_t(y) * kTexSize + x] / 182.0;
    }
};

// Grey level 0..1 of the icon at (x, y), both in 0..1 across the whole square.
double icon_sample(const icon_texture &tex, double x, double y) {
    // Film strip: black edges on both sides holding sprocket holes, the picture in between.
    const double edge = 0.16;
    if (x < edge || x > 1.0 - edge) {
        const double cx = x < edge ? edge * 0.5 : 1.0 - edge * 0.5;
        // Four rounded holes per side, spaced evenly.
        const double pitch = 0.25;
        const double cy = (std::floor(y / pitch) + 0.5) * pitch;
        const double hx = 0.035, hy = 0.055, r = 0.02;
        const double dx = std::fabs(x - cx) - (hx - r), dy = std::fabs(y - cy) - (hy - r);
        const double out = std::hypot(std::fmax(dx, 0.0), std::fmax(dy, 0.0)) - r;
        return out < 0.0 ? 0.92 : 0.0;
    }
    // The picture: the tunnel, round on screen, the texture wound around it, darker towards
    // the far end.
    const double px = (x - 0.5) * 2.0, py = (y - 0.5) * 2.0;
    const double r = std::hypot(px, py);
    if (r < 1e-6) return 0.0;
    const double angle = std::atan2(py, px);
    const double u = angle / (2.0 * vis::kPi) * kTexSize * 2.0;
    const double v = 40.0 / r;
    const double light = vis::smoothstep(0.05, 0.95, r);
    return tex.at(u, v) * light * 1.1;
}

// The 16-pixel icon, drawn pixel by pixel: the picture above reduced to what the eye finds in it
// at a distance. The strip's edges with two-pixel holes; in the picture a bright ring at the
// tunnel's mouth, a dimmer one further in, the dark centre, and the light streaks that run from
// the mouth to the corners. Grey levels: '.' 0, '-' 40, 'b' 120, 'c' 170, 'd' 200, 'e' 245,
// 'o' (a hole) 235.
constexpr const char *kIcon16[kSmallSize] = {
    "...d--------d...", //
    ".o.c--------c.o.", //
    ".o.-c------c-.o.", //
    "....-c----c-....", //
    ".....ceeeec.....", //
    ".o.--e....e--.o.", //
    ".o.-e..bb..e-.o.", //
    "...-e.b..b.e-...", //
    "...-e.b..b.e-...", //
    ".o.-e..bb..e-.o.", //
    ".o.--e....e--.o.", //
    ".....ceeeec.....", //
    "....-c----c-....", //
    ".o.-c------c-.o.", //
    ".o.c--------c.o.", //
    "...d--------d...", //
};

unsigned char icon16_level(char c) {
    switch (c) {
    case '-':
        return 40;
    case 'b':
        return 120;
    case 'c':
        return 170;
    case 'd':
        return 200;
    case 'e':
        return 245;
    case 'o':
        return 235;
    default:
        return 0;
    }
}

// The icon at size n as grey bytes, row by row.
std::vector<unsigned char> render_icon(const icon_texture &tex, int n) {
    std::vector<unsigned char> out(size_t(n) * n);
    if (n == kSmallSize) { // drawn as it is, no grain: one grain would be a sixteenth of it
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) out[size_t(y) * n + x] = icon16_level(kIcon16[y][x]);
        return out;
    }
    vis::rng grain(0x1c0eu + static_cast<uint32_t>(n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double sum = 0.0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    sum += icon_sample(tex, (x + (sx + 0.5) / kSamples) / n,
                                       (y + (sy + 0.5) / kSamples) / n);
            double g = sum / (kSamples * kSamples);
            // Film grain on the picture, none on the black edges; lighter on the small sizes,
            // where one grain is a large part of the picture.
            const double grain_size = 0.04 + 0.08 * (n >= 256 ? 1.0 : n / 256.0);
            if (g > 0.0 && g < 0.9) g += (grain.uniform() - 0.5) * grain_size;
            out[size_t(y) * n + x] =
                static_cast<unsigned char>(std::lround(vis::clamp01(g) * 255.0));
        }
    return out;
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t bytes) {
    auto *out = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + bytes);
}

// The n x n grey picture as a PNG file's bytes; false when libpng fails.
bool encode_png(int n, const std::vector<unsigned char> &grey, std::vector<unsigned char> *out) {
    out->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fprintf(stderr, "assetgen: cannot encode the %d x %d icon as PNG\n", n, n);
        return false;
    }
    png_set_write_fn(png, out, append_png_bytes, nullptr);
    png_set_IHDR(png, info, n, n, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < n; ++y)
        png_write_row(png, const_cast<png_bytep>(grey.data() + size_t(y) * n));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// XPM with one colour per grey level used, two characters per pixel.
std::string make_xpm(int n, const std::vector<unsigned char> &grey) {
    bool used[256] = {};
    for (unsigned char g : grey) used[g] = true;
    int ncolours = 0;
    for (bool u : used) ncolours += u;
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEF"; // 32 x 32 = 1024 codes
    auto code = [](int g) { return std::string{kChars[g / 32 % 32], kChars[g % 32]}; };
    // const, so that C++ can include the file as it is (display/koelli.cpp does).
    std::string s = "/* XPM */\nstatic const char *nitrate[] = {\n";
    s += "\"" + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(ncolours) +
         " 2\",\n";
    char hex[8];
    for (int g = 0; g < 256; ++g)
        if (used[g]) {
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", g, g, g);
            s += "\"" + code(g) + " c " + hex + "\",\n";
        }
    for (int y = 0; y < n; ++y) {
        s += "\"";
        for (int x = 0; x < n; ++x) s += code(grey[size_t(y) * n + x]);
        s += y + 1 < n ? "\",\n" : "\"\n";
    }
    s += "};\n";
    return s;
}

void put_le(std::vector<unsigned char> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A Windows icon file with one picture per size: the header, one directory entry per picture,
// then the pictures. Each is an uncompressed 32-bit bitmap (the form every Windows version
// reads: a bitmap header, its rows bottom-up in blue, green, red, alpha, and the all-clear
// transparency mask), except the 256-pixel one, which is the PNG file (as Windows Vista and
// later read that size; a bitmap of it would weigh 260 KB in every program that carries it).
std::vector<unsigned char> make_ico(const std::vector<std::vector<unsigned char>> &greys,
                                    const std::vector<unsigned char> &png256) {
    constexpr uint32_t kHeader = 6, kEntry = 16, kBitmapHeader = 40;
    std::vector<unsigned char> ico;
    put_le(ico, 0, 2); // reserved
    put_le(ico, 1, 2); // an icon
    put_le(ico, uint32_t(greys.size()), 2);
    uint32_t offset = kHeader + kEntry * uint32_t(greys.size());
    auto mask_row_bytes = [](uint32_t n) { return (n + 31) / 32 * 4; };
    for (size_t i = 0; i < greys.size(); ++i) {
        const uint32_t n = uint32_t(kPngSizes[i]);
        const uint32_t bytes = n == kPngInIco ? uint32_t(png256.size())
                                              : kBitmapHeader + n * n * 4 + mask_row_bytes(n) * n;
        // Width and height, 0 meaning 256.
        ico.insert(ico.end(), 2, static_cast<unsigned char>(n & 255));
        put_le(ico, 0, 2);  // no palette, reserved
        put_le(ico, 1, 2);  // colour planes
        put_le(ico, 32, 2); // bits per pixel
        put_le(ico, bytes, 4);
        put_le(ico, offset, 4);
        offset += bytes;
    }
    for (size_t i = 0; i < greys.size(); ++i) {
        const uint32_t n = uint32_t(kPngSizes[i]);
        if (n == kPngInIco) {
            ico.insert(ico.end(), png256.begin(), png256.end());
            continue;
        }
        put_le(ico, kBitmapHeader, 4);
        put_le(ico, n, 4);
        put_le(ico, 2 * n, 4); // the picture and its mask
        put_le(ico, 1, 2);     // planes
        put_le(ico, 32, 2);    // bits per pixel
        // Uncompressed; the image size, resolutions and colour counts are left to the reader.
        for (int k = 0; k < 6; ++k) put_le(ico, 0, 4);
        for (uint32_t y = n; y-- > 0;)
            for (uint32_t x = 0; x < n; ++x) {
                const unsigned char g = greys[i][size_t(y) * n + x];
                ico.insert(ico.end(), {g, g, g, 255});
            }
        ico.insert(ico.end(), size_t(mask_row_bytes(n)) * n, 0);
    }
    return ico;
}

} // namespace

int assetgen_icon(const char *outdir) {
    std::vector<unsigned char> tga;
    if (!vis::make_texture(tga)) return 1;
    icon_texture tex;
    tex.px.assign(tga.begin() + vis::kTgaHeader,
                  tga.begin() + vis::kTgaHeader + kTexSize * kTexSize);
    const std::string dir(outdir);
    std::vector<std::vector<unsigned char>> greys;
    std::vector<unsigned char> png, png256;
    for (int n : kPngSizes) {
        const std::string name = "nitrate-" + std::to_string(n) + ".png";
        greys.push_back(render_icon(tex, n));
        if (!encode_png(n, greys.back(), &png) || !assetgen_save(dir, name, png)) return 1;
        if (n == kPngInIco) png256 = png;
    }
    if (!assetgen_save(dir, "nitrate.ico", make_ico(greys, png256))) return 1;
    const std::string xpm = make_xpm(kXpmSize, render_icon(tex, kXpmSize));
    if (!assetgen_save(dir, "nitrate.xpm", xpm.data(), xpm.size())) return 1;
    return 0;
}
