// Scaling the 320x200 picture into the output frame, never blurred on the way up.
//
// Square pixels: the largest whole factor that fits the frame, nearest neighbour.
// 4:3: the picture is shown as a 4:3 screen showed it (each pixel 1.2 times as tall as wide):
// a nearest-neighbour prescale by 5k x 6k (exactly 4:3), then an area downscale to the size
// that fits the frame (1600x1200 to 1440x1080, for example). Bars (grey 0) only where the
// frame is larger than the scaled picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo/show.h"
#include "tools/capture/options.h"

constexpr int kSourceWidth = kFrameWidth; // the show's picture
constexpr int kSourceHeight = kFrameHeight;

struct capture_geometry {
    int width = 0, height = 0; // output frame
    int pic_x = 0, pic_y = 0;  // top-left corner of the picture in the frame
    int pic_width = 0, pic_height = 0;
    int factor = 0;           // square: the whole factor
    int pre_x = 0, pre_y = 0; // 4:3: the nearest-neighbour prescale factors (5k, 6k)
};

// Plans the frame; false with a reason when the frame is too small for the picture.
bool capture_plan(int width, int height, capture_aspect aspect, capture_geometry *geometry,
                  std::string *error);

class capture_scaler {
  public:
    explicit capture_scaler(const capture_geometry &geometry);
    // src: 320x200 grey levels; dst: width x height bytes, every byte written.
    void scale(const uint8_t *src, uint8_t *dst) const;
    const capture_geometry &geometry() const { return g_; }

  private:
    // One output column or row of the area downscale: the source pixels it covers and the
    // length of each overlap, in units where the whole output pixel is `total`.
    struct taps {
        int first;
        int count;
        int weight[3];
    };
    static std::vector<taps> area_taps(int source, int pre, int out, int64_t *total);
    void scale_square(const uint8_t *src, uint8_t *dst) const;
    void scale_area(const uint8_t *src, uint8_t *dst) const;

    capture_geometry g_;
    std::vector<taps> tx_, ty_;
    int64_t total_x_ = 1, total_y_ = 1;
    mutable std::vector<int32_t> rows_; // 200 rows of horizontally filtered sums
    std::vector<uint8_t> divide_;       // rounded sum / total for every sum, when small
};
