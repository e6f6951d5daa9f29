#include "display/viewport.h"

#include <gtest/gtest.h>

namespace {

struct ViewportCase {
    uint32_t desktop_w, desktop_h;
    int flags;
    int32_t x, y, w, h;
};

// Fullscreen placement of a 320x200 frame on the desktops the show meets.
const ViewportCase kFullscreen[] = {
    {1280, 800, 0, 0, 0, 1280, 800},    {1280, 800, 4, 107, 0, 1066, 800},
    {1920, 1080, 0, 96, 0, 1728, 1080}, {1920, 1080, 4, 240, 0, 1440, 1080},
    {1024, 768, 0, 0, 64, 1024, 640},   {1024, 768, 4, 0, 0, 1024, 768},
    {1280, 1024, 0, 0, 112, 1280, 800}, {1280, 1024, 4, 0, 32, 1280, 960},
    {720, 576, 0, 44, 73, 632, 430},    {720, 576, 4, 44, 29, 632, 518},
    {720, 480, 0, 44, 61, 632, 358},    {720, 480, 4, 44, 25, 632, 430},
    {320, 200, 0, 0, 0, 320, 200},      {320, 200, 4, 27, 0, 266, 200},
};

TEST(Viewport, FullscreenTableFor320x200) {
    for (const ViewportCase &c : kFullscreen) {
        const koelli_viewport_rect r = koelli_viewport(c.desktop_w, c.desktop_h, 320, 200, c.flags);
        SCOPED_TRACE(testing::Message()
                     << c.desktop_w << "x" << c.desktop_h << " flags " << c.flags);
        EXPECT_TRUE(r.set);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
}

TEST(Viewport, WindowFlagNeverSetsAViewport) {
    for (const ViewportCase &c : kFullscreen) {
        for (int extra : {0, 1, 4, 5}) {
            const koelli_viewport_rect r =
                koelli_viewport(c.desktop_w, c.desktop_h, 320, 200, kKoelliWindow | extra);
            EXPECT_FALSE(r.set) << c.desktop_w << "x" << c.desktop_h << " flags " << (2 | extra);
        }
    }
}

TEST(Viewport, ChannelSwapFlagDoesNotMoveThePicture) {
    const koelli_viewport_rect a = koelli_viewport(1920, 1080, 320, 200, 0);
    const koelli_viewport_rect b = koelli_viewport(1920, 1080, 320, 200, kKoelliSwapChannels);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.h, b.h);
}

// Frames of other shapes: a narrow frame on a TV desktop takes the width branch, and the
// arithmetic truncates left to right (a tall frame on 720x576: 200*576*54/59/320/2 = 164,
// then 164*88/100 = 144).
TEST(Viewport, OtherFrameShapes) {
    struct Case {
        uint32_t dw, dh;
        int bw, bh;
        int32_t x, y, w, h;
    } cases[] = {
        {720, 576, 200, 320, 216, 35, 288, 506}, // tall frame on the 59/54 TV mode
        {720, 480, 240, 240, 128, 29, 464, 422}, // square frame on the 10/11 TV mode
        {640, 480, 320, 240, 0, 0, 640, 480},    // exact 4:3 fits whole
        {800, 600, 320, 320, 100, 0, 600, 600},  // square frame pillarboxed
        {640, 200, 320, 200, 160, 0, 320,
         200}, // wide desktop, picture narrower: bars left and right
    };
    for (const Case &c : cases) {
        const koelli_viewport_rect r = koelli_viewport(c.dw, c.dh, c.bw, c.bh, 0);
        SCOPED_TRACE(testing::Message() << c.bw << "x" << c.bh << " on " << c.dw << "x" << c.dh);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
}

// The show's frame in the texture's corner: 320 / 1024 = 0.3125 and 200 / 1024 = 0.1953125 are
// exact, so the shrunk edges are the decimals 0.3125 x 0.999 = 0.3121875 and
// 0.1953125 x 0.9998 = 0.1952734375, rounded to float once.
TEST(TexCoords, ShowFrameCorners) {
    float st[4][2];
    koelli_tex_coords(320, 200, st);
    const float u = 0.3121875f, v = 0.1952734375f, lo = 0.0005f;
    const float want[4][2] = {{lo, v}, {u, v}, {u, lo}, {lo, lo}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(st[i][0], want[i][0]) << "corner " << i;
        EXPECT_EQ(st[i][1], want[i][1]) << "corner " << i;
    }
}

// Any frame: the quad stays inside the frame's texels, so the linear filter never reads a texel
// outside the frame, and by so little (under a texel at the origin, a thousandth of the frame at
// the far edges) that the picture is the whole frame.
TEST(TexCoords, JustInsideTheFrame) {
    const int sizes[][2] = {{320, 200}, {320, 240}, {640, 480}, {1, 1}, {1024, 1024}, {97, 13}};
    for (const auto &size : sizes) {
        float st[4][2];
        koelli_tex_coords(size[0], size[1], st);
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        for (int axis = 0; axis < 2; ++axis) {
            const double texels = size[axis];
            const double low = st[3][axis] * kKoelliTextureSize;
            const double high = (axis == 0 ? st[1][0] : st[0][1]) * kKoelliTextureSize;
            EXPECT_GT(low, 0);
            EXPECT_LT(low, 1);
            EXPECT_LT(high, texels);
            EXPECT_LT(texels - high, texels * 0.0011);
        }
    }
}

// The overlay's quad: along the bottom, as wide as the picture, its rows as tall as the frame's
// (on a 320 x 200 window, overlay pixel = window pixel), its texels from the top-left corner of
// its texture. Heights: h rows of an overlay w wide are h x bw / w frame rows, of bh.
TEST(OverlayQuad, BottomOfThePictureRowsAsTallAsTheFrames) {
    const struct {
        int w, h, bw, bh;
        float top, s, t;
    } cases[] = {
        {320, 48, 320, 200, -1 + 2 * 48.0f / 200, 320.0f / 512, 48.0f / 128}, // the maker's
        {160, 24, 320, 200, -1 + 2 * 48.0f / 200, 160.0f / 512, 24.0f / 128}, // pixels twice as big
        {512, 128, 320, 240, -1 + 2 * 80.0f / 240, 1, 1},                     // the largest
        {320, 100, 320, 200, 0, 320.0f / 512, 100.0f / 128},                  // half the picture
    };
    for (const auto &c : cases) {
        float q[4][4];
        koelli_overlay_quad(c.w, c.h, c.bw, c.bh, q);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " over " << c.bw << "x" << c.bh);
        const float want[4][4] = {
            {-1, -1, 0, c.t}, {1, -1, c.s, c.t}, {1, c.top, c.s, 0}, {-1, c.top, 0, 0}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(q[i][j], want[i][j]) << i << "," << j;
    }
}

} // namespace
