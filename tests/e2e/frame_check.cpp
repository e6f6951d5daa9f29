// Checks screenshots of the running show against the pictures the per-frame code renders.
//
//   nitrate-frame-check TRACE FLAGS SHOT...
//
// TRACE is the program's NITRATE_TRACE file; each SHOT names an X window dump SHOT.xwd of the
// show's window (windowed, FLAGS 2) or of the whole screen (fullscreen, FLAGS 0) and a file
// SHOT.time holding the wall-clock nanoseconds before and after it was taken. The tool starts
// up as the program does (same tables, same module load, so the same random sequence), renders
// the traced frames again with show_frame, and compares each shot with the frames presented
// around its moment: the frame goes through the palette, is placed in the viewport of the
// display rules and sampled with the texture coordinates and linear filter of the display;
// outside the viewport the screen must be black. Prints one line per shot with its best match
// and exits 0 when every shot matches a frame, 1 when one does not, 2 on bad input.
//
//   nitrate-frame-check pixel SHOT.xwd X Y
//
// prints the red, green and blue of one pixel of a screenshot.
//
//   nitrate-frame-check still SHOT.xwd FLAGS PICTURE.png [SKIP_ROWS]
//
// compares one screenshot with one picture of the show given as grey levels (a 320x200 PNG of
// nitrate-capture): each level stands for the palette entry that shows it. Exits 0 when they
// match, 1 when not, 2 on bad input. SKIP_ROWS picture rows at the bottom (where the maker's
// overlay lies) are not compared.
//
//   nitrate-frame-check film TRACE
//
// renders the traced frames again and checks that each presented the film strip exactly when
// its timeline part asks for it, flipped by every F4 the frame took: the frames with the strip
// present the second frame buffer, all others the first. Prints one line per frame that took
// F4; exits 0 when every frame agrees and at least one took F4, 1 otherwise.
#include <png.h>

#include "data/catalogue.h"
#include "demo/show.h"
#include "demo/timeline.h"
#include "display/palette.h"
#include "display/viewport.h"
#include "sync/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TraceFrame {
    int32_t clock = 0, position = 0;
    std::vector<int> keys;
    int64_t t0 = 0, t1 = 0;
};

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // 3 bytes per pixel, top row first
};

[[noreturn]] void fail_input(const std::string &what) {
    std::fprintf(stderr, "nitrate-frame-check: %s\n", what.c_str());
    std::exit(2);
}

std::vector<TraceFrame> read_trace(const char *path) {
    std::ifstream in(path);
    if (!in) fail_input(std::string("cannot read the trace ") + path);
    std::vector<TraceFrame> frames;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int index;
        TraceFrame f;
        if (!(ls >> index >> f.clock >> f.position)) fail_input("bad trace line: " + line);
        std::string word;
        while (ls >> word && word != "t") f.keys.push_back(std::stoi(word));
        if (!(ls >> f.t0 >> f.t1)) fail_input("bad trace line: " + line);
        if (index != static_cast<int>(frames.size())) fail_input("trace frames out of order");
        frames.push_back(f);
    }
    return frames;
}

uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// X window dump, ZPixmap of 24 or 32 bits per pixel with 8-bit channel masks.
Image read_xwd(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_input(std::string("cannot read the screenshot ") + path);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (b.size() < 100) fail_input("screenshot too short");
    const uint32_t header_size = be32(&b[0]), version = be32(&b[4]), format = be32(&b[8]);
    const uint32_t width = be32(&b[16]), height = be32(&b[20]), byte_order = be32(&b[28]);
    const uint32_t bpp = be32(&b[44]), bytes_per_line = be32(&b[48]);
    const uint32_t red_mask = be32(&b[56]), green_mask = be32(&b[60]), blue_mask = be32(&b[64]);
    const uint32_t ncolors = be32(&b[76]);
    if (version != 7 || format != 2 || (bpp != 32 && bpp != 24))
        fail_input("unsupported screenshot format");
    const uint64_t data = uint64_t(header_size) + uint64_t(ncolors) * 12;
    if (data + uint64_t(bytes_per_line) * height > b.size() || width * (bpp / 8) > bytes_per_line)
        fail_input("screenshot data truncated");
    auto shift_of = [](uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    const int rs = shift_of(red_mask), gs = shift_of(green_mask), bs = shift_of(blue_mask);
    Image img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char *p = &b[data + size_t(y) * bytes_per_line + size_t(x) * (bpp / 8)];
            uint32_t v = 0;
            for (uint32_t k = 0; k < bpp / 8; ++k)
                v |= byte_order == 0 ? uint32_t(p[k]) << (8 * k)
                                     : uint32_t(p[k]) << (8 * (bpp / 8 - 1 - k));
            unsigned char *o = &img.rgb[(size_t(y) * width + x) * 3];
            o[0] = static_cast<unsigned char>((v & red_mask) >> rs);
            o[1] = static_cast<unsigned char>((v & green_mask) >> gs);
            o[2] = static_cast<unsigned char>((v & blue_mask) >> bs);
        }
    return img;
}

struct Comparison {
    long compared = 0, bad = 0, skipped = 0;
    int max_diff = 0;
    double mean_diff = 0;
};

constexpr int kTolerance = 4;         // grey levels: the filter's weights are fixed point
constexpr double kMaxBadShare = 0.01; // pixels beyond the tolerance

// The screen as the display draws frame f: palette, viewport, quad with the texture
// coordinates of a 320x200 frame in the 1024x1024 texture, linear filter.
// Pixels showing the bottom `skip_bottom` share of the picture are left out (the maker's overlay).
Comparison compare(const Image &shot, const unsigned char *frame, int flags,
                   double skip_bottom = 0) {
    const uint32_t *pal = koelli_palette_entries();
    const koelli_viewport_rect vp = koelli_viewport(uint32_t(shot.width), uint32_t(shot.height),
                                                    kFrameWidth, kFrameHeight, flags);
    const double vx = vp.set ? vp.x : 0, vy = vp.set ? vp.y : 0;
    const double vw = vp.set ? vp.w : shot.width, vh = vp.set ? vp.h : shot.height;
    const float smin = 0.0005f;
    const float tu = static_cast<float>(static_cast<double>(kFrameWidth * (1.0f / 1024)) * 0.999);
    const float tv = static_cast<float>(static_cast<double>(kFrameHeight * (1.0f / 1024)) * 0.9998);

    Comparison c;
    double total = 0;
    for (int y = 0; y < shot.height; ++y) {
        const double gy = shot.height - 1 - y + 0.5; // OpenGL rows count from the bottom
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char *px = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            const double fx = (x + 0.5 - vx) / vw, fy = (gy - vy) / vh;
            double want[3] = {0, 0, 0};
            if (fx >= 0 && fx < 1 && fy >= 0 && fy < skip_bottom) continue;
            if (fx >= 0 && fx < 1 && fy >= 0 && fy < 1) {
                const double s = smin + fx * (tu - smin), t = tv + fy * (smin - tv);
                const double u = s * 1024 - 0.5, v = t * 1024 - 0.5;
                const int i0 = static_cast<int>(std::floor(u)),
                          j0 = static_cast<int>(std::floor(v));
                const double a = u - i0, b = v - j0;
                const double w[4] = {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
                const int ti[4] = {i0, i0 + 1, i0, i0 + 1}, tj[4] = {j0, j0, j0 + 1, j0 + 1};
                // Texels outside the frame's corner were never written: pixels that take any
                // weight from them (only possible at the very edge) are not judged.
                bool unknown = false;
                for (int k = 0; k < 4; ++k)
                    if (w[k] > 0 &&
                        (ti[k] < 0 || tj[k] < 0 || ti[k] >= kFrameWidth || tj[k] >= kFrameHeight))
                        unknown = true;
                if (unknown) {
                    ++c.skipped;
                    continue;
                }
                for (int ch = 0; ch < 3; ++ch)
                    for (int k = 0; k < 4; ++k)
                        if (w[k] > 0)
                            want[ch] +=
                                w[k] *
                                ((pal[frame[tj[k] * kFrameWidth + ti[k]]] >> (8 * ch)) & 0xff);
            }
            int worst = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int d = std::abs(int(px[ch]) - int(std::lround(want[ch])));
                if (d > worst) worst = d;
            }
            ++c.compared;
            total += worst;
            if (worst > c.max_diff) c.max_diff = worst;
            if (worst > kTolerance) ++c.bad;
        }
    }
    c.mean_diff = c.compared ? total / c.compared : 0;
    return c;
}

bool matches(const Comparison &c) {
    return c.compared > 0 && c.bad <= static_cast<long>(kMaxBadShare * c.compared);
}

// Start-up as the program does it, so that every table and the random sequence agree.
void start_like_the_program() {
    show_init_tables();
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    mzx_get(formula3);
    burnpalette(1, 0);
    show_reset();
}

// The film strip of every traced frame: the timeline part's film bit, flipped by each F4 the
// frame took. Frames with the strip present the second frame buffer, the others the first.
int check_film(const char *trace_path) {
    const std::vector<TraceFrame> trace = read_trace(trace_path);
    start_like_the_program();
    const unsigned char *shown[2] = {nullptr, nullptr}; // the buffer without and with the strip
    int with_f4 = 0, wrong = 0;
    for (size_t k = 0; k < trace.size(); ++k) {
        const TraceFrame &f = trace[k];
        bool quit = false;
        const unsigned char *frame =
            show_frame(f.clock, f.position, f.keys.data(), static_cast<int>(f.keys.size()), &quit);
        int row = osat_row(f.position);
        if (row < 0) row = 0;
        int film = osat[row][kOsatFilterBits] & 1;
        int presses = 0;
        for (int key : f.keys) presses += key == kKeyF4;
        film ^= presses & 1;
        if (!shown[film]) shown[film] = frame;
        const bool right = frame == shown[film] && frame != shown[1 - film];
        wrong += !right;
        if (presses) {
            ++with_f4;
            std::printf("frame %zu clock %d position %d: F4 x%d, film strip %s, %s buffer\n", k,
                        f.clock, f.position, presses, film ? "on" : "off",
                        right ? "its" : "the wrong");
        } else if (!right) {
            std::printf("frame %zu clock %d position %d: film strip %s, the wrong buffer\n", k,
                        f.clock, f.position, film ? "on" : "off");
        }
    }
    std::printf("%zu frames, %d took F4, %d presented the wrong buffer\n", trace.size(), with_f4,
                wrong);
    return with_f4 > 0 && wrong == 0 ? 0 : 1;
}

} // namespace

struct Shot {
    std::string name;
    Image image;
    int first = -1, last = -1; // candidate frames
    int best = -1;
    Comparison best_c;
    long runner_up_bad = -1; // how far the next best candidate is: the match must be distinct
};

// "pixel SHOT.xwd X Y": prints the pixel's red, green and blue.
int print_pixel(char **argv) {
    const Image shot = read_xwd(argv[2]);
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) fail_input("pixel outside the shot");
    const unsigned char *p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
    return 0;
}

// The screenshot NAME.xwd and the traced frames that may have been on the screen while it was
// taken (NAME.time: its start and end).
Shot read_shot(const std::string &name, const std::vector<TraceFrame> &trace) {
    Shot shot;
    shot.name = name;
    shot.image = read_xwd((shot.name + ".xwd").c_str());
    std::ifstream times(shot.name + ".time");
    int64_t from = 0, to = 0;
    if (!(times >> from >> to)) fail_input("cannot read " + shot.name + ".time");
    // Frames that may be on the screen during the shot: presented before it ended, and not
    // yet replaced when it began; one more on either side for the X server's delay.
    for (size_t k = 0; k < trace.size(); ++k) {
        const bool started = trace[k].t0 <= to;
        const bool still_shown = k + 1 == trace.size() || trace[k + 1].t1 >= from;
        if (started && still_shown) {
            if (shot.first < 0) shot.first = static_cast<int>(k);
            shot.last = static_cast<int>(k);
        }
    }
    if (shot.first < 0) fail_input(shot.name + ": no traced frame was on the screen then");
    if (shot.first > 0) --shot.first;
    if (shot.last + 1 < static_cast<int>(trace.size())) ++shot.last;
    return shot;
}

// Renders the traced frames again up to the last one a shot needs, and keeps for every shot the
// candidate that matches it best and how far the next best one is.
void find_best_frames(std::vector<Shot> &shots, const std::vector<TraceFrame> &trace, int flags) {
    int last_needed = 0;
    for (const Shot &shot : shots) last_needed = std::max(last_needed, shot.last);
    for (int k = 0; k <= last_needed; ++k) {
        const TraceFrame &f = trace[k];
        bool quit = false;
        const unsigned char *frame =
            show_frame(f.clock, f.position, f.keys.data(), static_cast<int>(f.keys.size()), &quit);
        for (Shot &shot : shots) {
            if (k < shot.first || k > shot.last) continue;
            const Comparison c = compare(shot.image, frame, flags);
            if (shot.best < 0 || c.bad < shot.best_c.bad ||
                (c.bad == shot.best_c.bad && c.mean_diff < shot.best_c.mean_diff)) {
                if (shot.best >= 0) shot.runner_up_bad = shot.best_c.bad;
                shot.best = k;
                shot.best_c = c;
            } else if (shot.runner_up_bad < 0 || c.bad < shot.runner_up_bad) {
                shot.runner_up_bad = c.bad;
            }
        }
    }
}

// One line a shot; true when every shot matched its best frame.
bool report(const std::vector<Shot> &shots, const std::vector<TraceFrame> &trace) {
    bool all = true;
    for (const Shot &shot : shots) {
        const TraceFrame &f = trace[shot.best];
        const bool ok = matches(shot.best_c);
        all = all && ok;
        const size_t slash = shot.name.find_last_of('/');
        std::printf("%s: %s frame %d clock %d position %d keys",
                    shot.name.substr(slash == std::string::npos ? 0 : slash + 1).c_str(),
                    ok ? "match" : "nomatch", shot.best, f.clock, f.position);
        for (int key : f.keys) std::printf(" %d", key);
        std::printf(" | candidates %d-%d compared %ld bad %ld skipped %ld max_diff %d "
                    "mean_diff %.3f runner_up_bad %ld\n",
                    shot.first, shot.last, shot.best_c.compared, shot.best_c.bad,
                    shot.best_c.skipped, shot.best_c.max_diff, shot.best_c.mean_diff,
                    shot.runner_up_bad);
    }
    return all;
}

// A 320x200 8-bit grey PNG as palette indexes: the grey ramp's entry of each level.
std::vector<unsigned char> read_grey_picture(const char *path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        fail_input(std::string("cannot read ") + path);
    image.format = PNG_FORMAT_GRAY;
    if (image.width != kFrameWidth || image.height != kFrameHeight)
        fail_input(std::string(path) + " is not 320x200");
    std::vector<unsigned char> grey(kFrameBytes);
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr))
        fail_input(std::string("cannot decode ") + path);
    const uint32_t *pal = koelli_palette_entries();
    int index_of[256];
    for (int &i : index_of) i = -1;
    for (int i = 255; i >= 0; --i) index_of[pal[i] & 0xff] = i;
    for (unsigned char &g : grey) {
        if (index_of[g] < 0) fail_input(std::string(path) + " holds a grey the palette lacks");
        g = static_cast<unsigned char>(index_of[g]);
    }
    return grey;
}

int check_still(char **argv) {
    start_like_the_program();
    const Image shot = read_xwd(argv[2]);
    const std::vector<unsigned char> frame = read_grey_picture(argv[4]);
    const double skip = argv[5] != nullptr ? std::atof(argv[5]) / kFrameHeight : 0;
    const Comparison c = compare(shot, frame.data(), std::atoi(argv[3]), skip);
    std::printf("%s: %s (%ld compared, %ld beyond %d, largest difference %d, mean %.2f)\n", argv[2],
                matches(c) ? "match" : "DIFFERENT", c.compared, c.bad, kTolerance, c.max_diff,
                c.mean_diff);
    return matches(c) ? 0 : 1;
}

int main(int argc, char **argv) {
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "still") return check_still(argv);
    if (argc == 5 && std::string(argv[1]) == "pixel") return print_pixel(argv);
    if (argc == 3 && std::string(argv[1]) == "film") return check_film(argv[2]);
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s TRACE FLAGS SHOT...\n       %s pixel SHOT.xwd X Y\n"
                     "       %s film TRACE\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const std::vector<TraceFrame> trace = read_trace(argv[1]);
    const int flags = std::atoi(argv[2]);
    if (trace.empty()) fail_input("empty trace");

    std::vector<Shot> shots;
    for (int i = 3; i < argc; ++i) shots.push_back(read_shot(argv[i], trace));
    start_like_the_program();
    find_best_frames(shots, trace, flags);
    return report(shots, trace) ? 0 : 1;
}
