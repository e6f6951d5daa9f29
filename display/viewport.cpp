#include "display/viewport.h"

namespace {

// Pixel aspect (p / q) of the two TV desktops, and the shrink that keeps the picture
// inside the visible area of a TV.
constexpr uint32_t kTvWidth = 720;
constexpr uint32_t kPalHeight = 576, kPalP = 59, kPalQ = 54;
constexpr uint32_t kNtscHeight = 480, kNtscP = 10, kNtscQ = 11;
constexpr uint32_t kTvShrinkPercent = 88;
constexpr double kFourThree = 1.3333333333333333;

constexpr float kTexMin = 0.0005f;
constexpr double kTexShrinkU = 0.999, kTexShrinkV = 0.9998;

} // namespace

koelli_viewport_rect koelli_viewport(uint32_t width, uint32_t height, int bw, int bh, int flags) {
    // The picture to place: the frame, or 320x240 for the 4:3 presentation.
    uint32_t aw = static_cast<uint32_t>(bw), ah = static_cast<uint32_t>(bh);
    if (flags & kKoelliFourThree) {
        aw = 320;
        ah = 240;
    }
    uint32_t hw = width / 2, hh = height / 2;

    // Quirk: all of the following is unsigned 32-bit arithmetic evaluated left to right with
    // every division truncating, so e.g. ah * 720 * p / q / aw / 2 is not the same as
    // ah * 360 * p / ... Pinned by Viewport.FullscreenTableFor320x200 and
    // Viewport.OtherFrameShapes.
    const bool pal = width == kTvWidth && height == kPalHeight;
    const bool ntsc = width == kTvWidth && height == kNtscHeight;
    if (pal || ntsc) {
        const uint32_t p = pal ? kPalP : kNtscP, q = pal ? kPalQ : kNtscQ;
        // Quirk: the aspect is divided in float and compared in double. Pinned by
        // Viewport.FullscreenTableFor320x200 (the 4:3 rows on 720x576 and 720x480).
        const float aspect = static_cast<float>(aw) / static_cast<float>(ah);
        if (static_cast<double>(aspect) >= kFourThree)
            hh = ah * kTvWidth * p / q / aw / 2;
        else
            hw = aw * height * q / p / ah / 2;
        hw = hw * kTvShrinkPercent / 100;
        hh = hh * kTvShrinkPercent / 100;
    } else if (width == aw && height == ah) {
        // Same size: the picture fills the screen.
    } else {
        const float picture = static_cast<float>(aw) / static_cast<float>(ah);
        const float desktop = static_cast<float>(width) / static_cast<float>(height);
        if (picture >= desktop)
            hh = ah * width / aw / 2; // bars above and below
        else
            hw = aw * height / ah / 2; // bars left and right
    }

    koelli_viewport_rect r{};
    if (flags & kKoelliWindow) return r; // a window sets no viewport
    r.set = true;
    r.x = static_cast<int32_t>(width / 2 - hw);
    r.y = static_cast<int32_t>(height / 2 - hh);
    r.w = static_cast<int32_t>(2 * hw);
    r.h = static_cast<int32_t>(2 * hh);
    return r;
}

void koelli_overlay_quad(int w, int h, int bw, int bh, float corners[4][4]) {
    // The overlay's height over the quad's: h rows of a frame w pixels wide, of bh rows.
    const float top = -1 + 2.0f * static_cast<float>(h) * static_cast<float>(bw) /
                               (static_cast<float>(w) * static_cast<float>(bh));
    const float s = static_cast<float>(w) / kKoelliOverlayMaxWidth;
    const float t = static_cast<float>(h) / kKoelliOverlayMaxHeight;
    const float made[4][4] = {{-1, -1, 0, t}, {1, -1, s, t}, {1, top, s, 0}, {-1, top, 0, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) corners[i][j] = made[i][j];
}

void koelli_tex_coords(int bw, int bh, float st[4][2]) {
    // bw / 1024 in float, then the shrink in double, stored as float (320 gives 0.3121875f).
    const float tu =
        static_cast<float>(static_cast<double>(bw * (1.0f / kKoelliTextureSize)) * kTexShrinkU);
    const float tv =
        static_cast<float>(static_cast<double>(bh * (1.0f / kKoelliTextureSize)) * kTexShrinkV);
    const float corners[4][2] = {{kTexMin, tv}, {tu, tv}, {tu, kTexMin}, {kTexMin, kTexMin}};
    for (int i = 0; i < 4; ++i) {
        st[i][0] = corners[i][0];
        st[i][1] = corners[i][1];
    }
}
