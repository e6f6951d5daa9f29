// One-bit video player: plays a clip of one-bit 320 x 200 frames as an endless loop (forward over
// the even frames, back over the odd ones), cross-fading the two frames on either side of the
// playback position, replacing or adding onto a frame buffer. Also a loader for clip files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "data/catalogue.h"
#include "effects/frame.h"

constexpr int kVideoFrameBytes = NITRATE_CLIP_FRAME_BYTES; // 200 rows of 40 bytes
static_assert(kVideoFrameBytes * 8 == kScreenBytes,
              "a clip frame is one screen at one bit a pixel");

// Advances clip->position by the time since the previous call (time in milliseconds) times the
// speed and direction, and draws the blend of its two frames into dst (64000 bytes).
// mode non-zero: replace; 0: add with saturation at 255. A clip with no frames or no data
// draws nothing (in replace mode dst becomes black).
void show_video(unsigned char *dst, video_clip *clip, int32_t time, int32_t mode);

// What show_video changes besides the picture: the clip's position and the previous time.
void video_advance(video_clip *clip, int32_t time);
void set_video_spd(float speed); // playback speed; 1.0 is one frame unit per 40 ms
void video_turn_direction();     // direction +1.0 <-> -1.0
void video_zero_frame(video_clip *clip);

// Back to the state at start of run: speed 1.0, direction +1.0, previous time 0.
void video_reset();

// Allocates and fills the 2048-byte expansion table: byte l of entry v is 254 when bit l of v
// is set, else 0. The caller owns the block (free with std::free).
unsigned char *make_bitti_muunnos();

// Fills clip->data and clip->frames from a file of one-bit frames (position and name are kept).
// frames = bytes actually read div 8000. On a file that cannot be opened prints the message of
// filesize and leaves the record unchanged. Blocks this function allocated for the same record
// earlier are freed when it is loaded again. Returns 1 on success, 0 on failure.
int32_t load_raw_video(video_clip *clip, const char *path);

// The reading step of load_raw_video: reads up to size bytes of file into a new block for clip.
// frames counts only the bytes actually read. Returns 1, or 0 (record unchanged) when size is
// negative, no memory is left, or 256 loaded blocks are already held. The caller keeps and
// closes file.
int32_t load_raw_video_from(video_clip *clip, std::FILE *file, int32_t size);

// Length of the file in bytes, or -1 (after printing "    error opening <path>!") when it cannot
// be opened.
int32_t filesize(const char *path);

// The player's state carried from frame to frame: speed, direction and the previous call's time
// (each clip's position lives in its record). Jumps and checkpoints copy it.
struct video_state {
    float speed, direction;
    int32_t previous_time;
};
void video_save(video_state *out);
void video_restore(const video_state &in);
