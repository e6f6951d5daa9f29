// One-bit video player and the loader of clip files.
#include "effects/video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/frame.h"

namespace {

constexpr int kRowBytes = kScreenWidth / 8; // 40 bytes of 8 pixels per row
constexpr unsigned char kLit = 254;         // grey level of a lit pixel in the expansion table
constexpr int kExpansionBytes = 256 * 8;

float video_spd = 1.0f;
float video_dir = 1.0f;
int32_t ot = 0; // time of the previous call, shared by all clips
unsigned char *bitti_muunnos = nullptr;
unsigned char lookup1[256]; // weight of the earlier frame
unsigned char lookup2[256]; // weight of the later frame

// Blocks allocated by load_raw_video that have not been replaced by a later load; the embedded
// clips are never among them, so only these are ever freed.
constexpr int kMaxLoadedBlocks = 256;
unsigned char *loaded_blocks[kMaxLoadedBlocks];

// Frame number of a whole position value: forward over the even frames, back over the odd ones.
// Each step keeps its own precision (fmod in double, k in single): where the rounding happens
// decides the frame at the edges of the loop, and so the pictures.
int32_t frame_of(float value, int32_t n) {
    const double r = std::fmod(static_cast<double>(value), static_cast<double>(n));
    float k = static_cast<float>(2.0 * r);
    if (k >= static_cast<float>(n)) k = static_cast<float>(2.0 * n - k - 1.0);
    const int32_t frame = static_cast<int32_t>(k);
    // Unreachable for a position kept in range; a guard so no frame outside the clip is read.
    return frame >= 0 && frame < n ? frame : 0;
}

// The clip's position after d time units: advanced in double from the single-precision
// operands (d first made single), stored single, and kept inside the loop.
float advanced_position(const video_clip *clip, int32_t d) {
    const int32_t n = clip->frames;
    float position = static_cast<float>(static_cast<double>(video_spd) * video_dir * 0.025 *
                                            static_cast<double>(static_cast<float>(d)) +
                                        static_cast<double>(clip->position));
    // Wrap once: negative (or NaN) gets frames x 1000 added, which changes no frame.
    if (!(position >= 0.0f))
        position = static_cast<float>(static_cast<double>(position) + n * 1000.0);
    // A jump back of more than frames x 1000 units, or an infinite or NaN speed, would still
    // leave the position outside; bring it back into the loop rather than read outside the clip.
    if (n >= 1 && !(position >= 0.0f && std::isfinite(position))) {
        const double r =
            std::isfinite(position) ? std::fmod(static_cast<double>(position), n) : 0.0;
        position = static_cast<float>(r < 0.0 ? r + n : r);
        if (!(position >= 0.0f && position < static_cast<float>(n))) position = 0.0f;
    }
    return position;
}

// Mixes the two one-bit frames with the weights of the fraction phi of the later one, then
// replaces the picture (mode != 0) or adds to it with saturation (mode 0).
void blend_frames(unsigned char *dst, const unsigned char *frame_a, const unsigned char *frame_b,
                  float phi, int32_t mode) {
    // Weights: the earlier frame's in double, the later frame's in single, both truncated.
    lookup1[0] = lookup2[0] = 0;
    for (int i = 1; i < 256; ++i) {
        lookup1[i] = static_cast<unsigned char>(static_cast<int32_t>(i * (1.0 - phi)));
        lookup2[i] = static_cast<unsigned char>(static_cast<int32_t>(static_cast<float>(i) * phi));
    }

    // The eight grey levels of a frame byte, already weighted: entry v of weighted_a is
    // lookup1 of the expansion of v. Built once per call so the pixel loop only adds bytes;
    // the sum of the two weights is at most 254, so eight pixels add as one 64-bit word.
    alignas(8) static unsigned char weighted_a[kExpansionBytes];
    alignas(8) static unsigned char weighted_b[kExpansionBytes];
    for (int i = 0; i < kExpansionBytes; ++i) {
        weighted_a[i] = lookup1[bitti_muunnos[i]];
        weighted_b[i] = lookup2[bitti_muunnos[i]];
    }

    unsigned char row_w[kScreenWidth]; // the weights of one row, eight pixels per word
    for (int y = 0; y < kScreenHeight; ++y) {
        const unsigned char *ra = frame_a + y * kRowBytes;
        const unsigned char *rb = frame_b + y * kRowBytes;
        for (int k = 0; k < kRowBytes; ++k) {
            uint64_t wa, wb;
            std::memcpy(&wa, weighted_a + 8 * ra[k], 8);
            std::memcpy(&wb, weighted_b + 8 * rb[k], 8);
            const uint64_t w = wa + wb; // no carry between bytes: each byte sum <= 254
            std::memcpy(row_w + 8 * k, &w, 8);
        }
        unsigned char *out = dst + y * kScreenWidth;
        if (mode != 0) {
            std::memcpy(out, row_w, kScreenWidth);
        } else {
            for (int x = 0; x < kScreenWidth; ++x) {
                const int s = out[x] + row_w[x];
                out[x] = static_cast<unsigned char>(s > 255 ? 255 : s);
            }
        }
    }
}

} // namespace

unsigned char *make_bitti_muunnos() {
    auto *table = static_cast<unsigned char *>(std::malloc(kExpansionBytes));
    if (!table) return nullptr;
    std::memset(table, 0, kExpansionBytes);
    for (int v = 0; v < 256; ++v)
        for (int l = 0; l < 8; ++l)
            if (v & (1 << l)) table[8 * v + l] = kLit;
    return table;
}

void set_video_spd(float speed) {
    video_spd = speed;
}

void video_turn_direction() {
    video_dir = -video_dir;
}

void video_zero_frame(video_clip *clip) {
    clip->position = 0.0f;
}

void video_reset() {
    video_spd = 1.0f;
    video_dir = 1.0f;
    ot = 0;
}

void video_advance(video_clip *clip, int32_t time) {
    // 32-bit subtraction that wraps instead of overflowing.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(ot));
    ot = time;
    clip->position = advanced_position(clip, d);
}

void show_video(unsigned char *dst, video_clip *clip, int32_t time, int32_t mode) {
    if (!bitti_muunnos) {
        bitti_muunnos = make_bitti_muunnos();
        if (!bitti_muunnos) {
            std::fprintf(stderr, "show_video: out of memory\n");
            std::exit(1);
        }
    }

    video_advance(clip, time);
    const int32_t n = clip->frames;
    const float position = clip->position;

    if (n < 1 || !clip->data) { // nothing to show
        if (mode != 0) std::memset(dst, 0, kScreenBytes);
        return;
    }

    const float f = std::floor(position);
    const float c = std::ceil(position);
    const unsigned char *frame_a =
        clip->data + static_cast<size_t>(frame_of(f, n)) * kVideoFrameBytes;
    const unsigned char *frame_b =
        clip->data + static_cast<size_t>(frame_of(c, n)) * kVideoFrameBytes;

    blend_frames(dst, frame_a, frame_b, position - f, mode);
}

int32_t filesize(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        std::printf("    error opening %s!\n", path);
        return -1;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    std::fclose(file);
    if (length < 0 || length > INT32_MAX) {
        std::printf("    error reading the length of %s!\n", path);
        return -1;
    }
    return static_cast<int32_t>(length);
}

int32_t load_raw_video_from(video_clip *clip, std::FILE *file, int32_t size) {
    if (size < 0) return 0;
    // The slot of the block this loader gave the record before (it is freed and reused), else
    // a free slot.
    int slot = -1;
    for (int i = 0; i < kMaxLoadedBlocks && slot < 0; ++i)
        if (loaded_blocks[i] && loaded_blocks[i] == clip->data) slot = i;
    for (int i = 0; i < kMaxLoadedBlocks && slot < 0; ++i)
        if (!loaded_blocks[i]) slot = i;
    if (slot < 0) return 0; // more clips loaded than any use of the player needs
    // One spare byte so an empty file still gets a block of its own.
    auto *block = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(size) + 1));
    if (!block) return 0;
    const size_t got = std::fread(block, 1, static_cast<size_t>(size), file);

    std::free(loaded_blocks[slot]); // the record's old block, or null
    loaded_blocks[slot] = block;
    clip->data = block;
    // Frames from the bytes actually read: a short read never claims frames it lacks.
    clip->frames = static_cast<int32_t>(got / kVideoFrameBytes);
    return 1;
}

int32_t load_raw_video(video_clip *clip, const char *path) {
    const int32_t size = filesize(path);
    if (size < 0) return 0;
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        std::printf("    error opening %s!\n", path);
        return 0;
    }
    const int32_t ok = load_raw_video_from(clip, file, size);
    std::fclose(file);
    if (!ok) std::printf("    no room to load %s!\n", path);
    return ok;
}

void video_save(video_state *out) {
    out->speed = video_spd;
    out->direction = video_dir;
    out->previous_time = ot;
}

void video_restore(const video_state &in) {
    video_spd = in.speed;
    video_dir = in.direction;
    ot = in.previous_time;
}
