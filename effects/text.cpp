// Text overlay: one strip of the text picture ORed onto the frame with a small tremble.
#include "effects/text.h"

#include <algorithm>
#include <cstdlib>

#include "data/catalogue.h"
#include "effects/frame.h"
#include "player/random.h"

namespace {

constexpr int kTextsWidth = texts_picture.width;

} // namespace

void text_put(unsigned char *dst, int32_t x, int32_t y, int32_t strip, int32_t t) {
    // Quirk: exactly one draw per call, whatever is drawn (a refused strip included), so the
    // sequence of later calls stays the same. Pinned by Text.OneRandomDrawPerCall.
    const int r = pt_rand();
    if (strip < 0 || strip >= kTextStrips) return;
    const int32_t first = coord[strip];
    const int32_t rows = coord[strip + 1] - first;

    const int64_t top = static_cast<int64_t>(y) + (r & 1);         // one row lower on a random half
    const int64_t left = static_cast<int64_t>(x) + ((t >> 5) & 1); // bit 5 of the frame clock

    // Clip to the frame: only destination rows 0..199 and columns 0..319 are written. Every
    // placement of the show lies inside, where this is the same as the plain linear index.
    const int64_t i0 = std::max<int64_t>(0, -top);
    const int64_t i1 = std::min<int64_t>(rows, kScreenHeight - top);
    const int64_t j0 = std::max<int64_t>(0, -left);
    const int64_t j1 = std::min<int64_t>(kTextsWidth, kScreenWidth - left);
    if (i0 >= i1 || j0 >= j1) return;

    const unsigned char *pixels = texts + kPictureHeader;
    for (int64_t i = i0; i < i1; ++i) {
        // For j = 206 the pixel j + 1 is the first of the next picture row; no strip ends below
        // row 334 of the 337, so that row is always inside the picture.
        const unsigned char *src = pixels + (first + i) * kTextsWidth;
        unsigned char *out = dst + (top + i) * kScreenWidth + left;
        // Quirk: a lit source pixel ORs its right-hand neighbour in, so the first pixel of every
        // lit run is dropped and the rest lands one column to the left. Kept on purpose; pinned
        // by Text.RunsLoseTheirFirstPixelAndShiftLeft and Text.PlacementsAreClippedToTheFrame.
        for (int64_t j = j0; j < j1; ++j)
            if (src[j]) out[j] |= src[j + 1];
    }
}
