// The show's embedded content: the music module, the ten one-bit clips, the text strips,
// the tunnel texture and the small tables that go with them. Nothing is read from files
// at run time.
//
// One-bit frame: 320 x 200 pixels at eight to a byte (NITRATE_CLIP_FRAME_BYTES), 200 rows of 40
// bytes, top row first; bit l of byte k of a row is pixel x = 8k + l (least significant bit
// leftmost); a set bit is lit. A clip is its frames back to back.
#pragma once

#include <cstdint>

struct video_clip {
    float position;            // playback position in frame units; changed by the video player
    const char *name;          // empty text for the embedded clips
    const unsigned char *data; // frames back to back
    int32_t frames;
};

// The files and sizes of data/assets.def, the one list of the embedded assets.
struct clip_asset {
    const char *file; // in data/assets
    int frames;
};
struct picture_asset {
    const char *file; // in data/assets
    int width, height;
};
#include "data/assets.def"
constexpr int kPictureHeader = NITRATE_PICTURE_HEADER_BYTES; // bytes before the pixels
#define NITRATE_MODULE(symbol, file, bytes)                                                        \
    constexpr const char *kModuleFile = file;                                                      \
    constexpr int kModuleSize = bytes;
#define NITRATE_PICTURE(symbol, file, width, height)                                               \
    constexpr picture_asset symbol##_picture = {file, width, height};
#include "data/assets.def"
constexpr clip_asset kClipAssets[] = {
#define NITRATE_CLIP(symbol, file, frames) {file, frames},
#include "data/assets.def"
};
constexpr int kClipCount = static_cast<int>(sizeof kClipAssets / sizeof kClipAssets[0]);

// The music module. Writable: the loader converts the patterns in place. One zero byte follows
// the kModuleSize bytes of the image (a sample loop ending at the last sample's end reads it).
extern unsigned char formula3[];

// The ten clips, records 0 to 9 of videot.
extern const unsigned char pirssi[], tytto[], striking[], ad[], kaanto[], ukko[], nainen[], good[],
    beer[], sormi_bw[];

extern const unsigned char texts[];   // texts_picture: TGA, pixels at kPictureHeader
extern const unsigned char texture[]; // texture_picture: TGA, pixels at kPictureHeader

constexpr int kTextStrips = 11;                         // strips 0 to 10 of texts
extern const int32_t coord[kTextStrips + 1];            // first picture row of each strip of texts
extern const char *const text_strip_words[kTextStrips]; // the words strip i shows
extern const unsigned char dirt[16], dirt2[16]; // 4 x 4 masks stamped by noise

extern video_clip videot[kClipCount];
extern const int32_t nvid; // kClipCount
