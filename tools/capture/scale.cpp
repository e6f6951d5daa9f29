#include "tools/capture/scale.h"

#include <algorithm>
#include <numeric>
#include <cstring>

namespace {

// Pixel aspect of a 320x200 picture on a 4:3 screen: 200 rows fill the height that 240 square
// rows would, so each pixel is 6/5 as tall as wide. Prescale factors are multiples of these.
constexpr int kPreX = 5;
constexpr int kPreY = 6;
constexpr int kMinHeight43 = 240;
constexpr int64_t kMaxGrey = 255;
constexpr int64_t kDivideTableLimit = 1 << 20;

} // namespace

bool capture_plan(int width, int height, capture_aspect aspect, capture_geometry *geometry,
                  std::string *error) {
    capture_geometry g;
    g.width = width;
    g.height = height;
    if (aspect == capture_aspect::square) {
        g.factor = std::min(width / kSourceWidth, height / kSourceHeight);
        if (g.factor < 1) {
            *error = "--size " + std::to_string(width) + "x" + std::to_string(height) +
                     " is smaller than the 320x200 picture";
            return false;
        }
        g.pic_width = kSourceWidth * g.factor;
        g.pic_height = kSourceHeight * g.factor;
    } else {
        // The largest 4:3 rectangle in the frame, rounded to whole pixels.
        if (static_cast<int64_t>(width) * 3 <= static_cast<int64_t>(height) * 4) {
            g.pic_width = width;
            g.pic_height = (width * 3 + 2) / 4;
        } else {
            g.pic_height = height;
            g.pic_width = (height * 4 + 1) / 3;
        }
        if (g.pic_width < kSourceWidth || g.pic_height < kMinHeight43) {
            *error = "--size " + std::to_string(width) + "x" + std::to_string(height) +
                     " is smaller than 320x240, the picture at 4:3";
            return false;
        }
        // The smallest prescale (5k x 6k) at least as large as the picture on both axes, so
        // the area filter only ever shrinks.
        const int k =
            std::max((g.pic_width + kSourceWidth * kPreX - 1) / (kSourceWidth * kPreX),
                     (g.pic_height + kSourceHeight * kPreY - 1) / (kSourceHeight * kPreY));
        g.pre_x = kPreX * k;
        g.pre_y = kPreY * k;
    }
    g.pic_x = (width - g.pic_width) / 2;
    g.pic_y = (height - g.pic_height) / 2;
    *geometry = g;
    return true;
}

std::vector<capture_scaler::taps> capture_scaler::area_taps(int source, int pre, int out,
                                                            int64_t *total) {
    // Prescaled length P = source x pre. Measured in units of 1/out of a prescaled pixel,
    // output pixel i spans [i P, (i + 1) P) and source pixel s spans [s pre out, (s + 1) pre out);
    // the overlaps of one output pixel add up to P.
    const int64_t p = static_cast<int64_t>(source) * pre;
    *total = p;
    std::vector<taps> result(out);
    for (int i = 0; i < out; ++i) {
        const int64_t lo = i * p, hi = (i + 1) * p;
        const int64_t span = static_cast<int64_t>(pre) * out;
        taps t{static_cast<int>(lo / span), 0, {0, 0, 0}};
        for (int64_t s = t.first; s < source && s * span < hi; ++s) {
            const int64_t a = std::max(lo, s * span), b = std::min(hi, (s + 1) * span);
            // The output is never smaller than the source, so one pixel meets at most two.
            if (t.count < 3) t.weight[t.count++] = static_cast<int>(b - a);
        }
        result[i] = t;
    }
    // Every boundary is a multiple of gcd(P, pre x out): dividing by it keeps the weights
    // exact and the sums small (1600 to 1440 leaves weights of 1 and 2 out of 2).
    const int64_t g = std::gcd(p, static_cast<int64_t>(pre) * out);
    for (taps &t : result)
        for (int k = 0; k < t.count; ++k) t.weight[k] = static_cast<int>(t.weight[k] / g);
    *total = p / g;
    return result;
}

capture_scaler::capture_scaler(const capture_geometry &geometry) : g_(geometry) {
    if (g_.factor == 0) {
        tx_ = area_taps(kSourceWidth, g_.pre_x, g_.pic_width, &total_x_);
        ty_ = area_taps(kSourceHeight, g_.pre_y, g_.pic_height, &total_y_);
        rows_.resize(static_cast<size_t>(kSourceHeight) * g_.pic_width);
        // Small totals: the rounded division is a table of every possible sum.
        const int64_t total = total_x_ * total_y_;
        if (total * kMaxGrey < kDivideTableLimit) {
            divide_.resize(static_cast<size_t>(total * kMaxGrey) + 1);
            for (size_t v = 0; v < divide_.size(); ++v)
                divide_[v] = static_cast<uint8_t>((static_cast<int64_t>(v) + total / 2) / total);
        }
    }
}

void capture_scaler::scale(const uint8_t *src, uint8_t *dst) const {
    if (g_.pic_width != g_.width || g_.pic_height != g_.height)
        std::memset(dst, 0, static_cast<size_t>(g_.width) * g_.height);
    if (g_.factor > 0)
        scale_square(src, dst);
    else
        scale_area(src, dst);
}

void capture_scaler::scale_square(const uint8_t *src, uint8_t *dst) const {
    const int f = g_.factor;
    for (int y = 0; y < kSourceHeight; ++y) {
        uint8_t *row = dst + static_cast<size_t>(g_.pic_y + y * f) * g_.width + g_.pic_x;
        const uint8_t *s = src + y * kSourceWidth;
        uint8_t *d = row;
        for (int x = 0; x < kSourceWidth; ++x, d += f) std::memset(d, s[x], f);
        for (int r = 1; r < f; ++r)
            std::memcpy(row + static_cast<size_t>(r) * g_.width, row, g_.pic_width);
    }
}

void capture_scaler::scale_area(const uint8_t *src, uint8_t *dst) const {
    const int w = g_.pic_width;
    for (int y = 0; y < kSourceHeight; ++y) {
        const uint8_t *s = src + y * kSourceWidth;
        int32_t *out = rows_.data() + static_cast<size_t>(y) * w;
        for (int i = 0; i < w; ++i) {
            const taps &t = tx_[i];
            int32_t sum = 0;
            for (int k = 0; k < t.count; ++k) sum += t.weight[k] * s[t.first + k];
            out[i] = sum;
        }
    }
    // Round to nearest: the weights of one output pixel add up to total_x x total_y.
    const int64_t total = total_x_ * total_y_;
    if (!divide_.empty()) {
        // The sums stay below kDivideTableLimit, so 32 bits hold them.
        for (int j = 0; j < g_.pic_height; ++j) {
            const taps &t = ty_[j];
            uint8_t *d = dst + static_cast<size_t>(g_.pic_y + j) * g_.width + g_.pic_x;
            const int32_t *r0 = rows_.data() + static_cast<size_t>(t.first) * w;
            if (t.count == 1) {
                for (int i = 0; i < w; ++i) d[i] = divide_[t.weight[0] * r0[i]];
                continue;
            }
            for (int i = 0; i < w; ++i) {
                int32_t sum = 0;
                for (int k = 0; k < t.count; ++k)
                    sum += t.weight[k] * r0[static_cast<size_t>(k) * w + i];
                d[i] = divide_[sum];
            }
        }
        return;
    }
    for (int j = 0; j < g_.pic_height; ++j) {
        const taps &t = ty_[j];
        uint8_t *d = dst + static_cast<size_t>(g_.pic_y + j) * g_.width + g_.pic_x;
        const int32_t *r0 = rows_.data() + static_cast<size_t>(t.first) * w;
        for (int i = 0; i < w; ++i) {
            int64_t sum = 0;
            for (int k = 0; k < t.count; ++k)
                sum += static_cast<int64_t>(t.weight[k]) * r0[static_cast<size_t>(k) * w + i];
            d[i] = static_cast<uint8_t>((sum + total / 2) / total);
        }
    }
}
