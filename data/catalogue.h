// The show's embedded content: the music module, the ten one-bit clips, the text strips,
// the tunnel texture and the small tables that go with them. Nothing is read from files
// at run time.
//
// One-bit frame: 320 x 200 pixels, 8000 bytes, 200 rows of 40 bytes, top row first; bit l of
// byte k of a row is pixel x = 8k + l (least significant bit leftmost); a set bit is lit.
// A clip is its frames back to back, so its size is frames x 8000.
#pragma once

#include <cstdint>

struct video_clip {
    float position;            // playback position in frame units; changed by the video player
    const char *name;          // empty text for the embedded clips
    const unsigned char *data; // frames back to back
    int32_t frames;
};

constexpr int kModuleSize = 731764;

// The music module. Writable: the loader converts the patterns in place. One zero byte follows
// the kModuleSize bytes of the image (a sample loop ending at the last sample's end reads it).
extern unsigned char formula3[];

// The ten clips, records 0 to 9 of videot.
extern const unsigned char pirssi[], tytto[], striking[], ad[], kaanto[], ukko[], nainen[], good[],
    beer[], sormi_bw[];

extern const unsigned char texts[];   // 69803-byte TGA, pixels at byte 18, 207 x 337
extern const unsigned char texture[]; // 65580-byte TGA, pixels at byte 18, 256 x 256

extern const int32_t coord[12];                 // first picture row of each strip of texts
extern const unsigned char dirt[16], dirt2[16]; // 4 x 4 masks stamped by noise

extern video_clip videot[];
extern const int32_t nvid; // 10
