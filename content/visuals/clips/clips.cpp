// The ten one-bit clips. Each is drawn as a grey picture (2D shapes, or a raymarched solid for
// the turning nut), then dithered to one bit with dots of at least 2 x 2 pixels.
//
// Most clips are seamless loops: the video player shows frames 0, 2, 4, ... and then the odd
// frames backwards, so frame k holds step cycle_step(k, n) of the loop and the clip runs
// round without a jump. The clips added onto the tunnel (2, 3, 5, 8, 9) keep a dark ground
// around the subject so the tunnel shows through.
#include "content/visuals/clips/clips.h"
#include "content/visuals/parts.h"
#include "data/catalogue.h"

namespace vis {

bool make_clip(int n, std::vector<unsigned char> &bytes) {
    const int frames = kClipAssets[n].frames;
    bytes.assign(size_t(frames) * kFrameBytes, 0);
    for (int k = 0; k < frames; k++) {
        double ph = double(cycle_step(k, frames)) / frames;
        rng dust(0x5eed0000u + 1000u * n + k);
        canvas c;
        switch (n) {
        case 0:
            draw_countdown(c, ph, dust);
            break;
        case 1:
            draw_dancer(c, ph, dust);
            break;
        case 2:
            draw_match(c, ph);
            break;
        case 3:
            draw_reel(c, ph);
            break;
        case 4:
            draw_nut(c, ph);
            break;
        case 5:
            draw_walker(c, ph);
            break;
        case 6:
            draw_face(c, ph, dust);
            break;
        case 7:
            draw_hands(c, ph, dust);
            break;
        case 8:
            draw_pour(c, ph);
            break;
        default:
            draw_finger(c, ph);
            break;
        }
        to_bits(c, bytes.data() + size_t(k) * kFrameBytes);
    }
    return true;
}

} // namespace vis
