// The module renderer behind `nitrate-mod`: loads a module file into the show's
// own player and mixer, measures one or more passes of the song, and renders
// through the very callback path the show uses (sync/engine.h mzx_render, in
// 2048-frame buffers that start out silent).
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/loader.h"
#include "sync/engine.h"
#include "tools/nitrate-mod/wraps.h"

constexpr int kModRate = kMzxRate;
constexpr int kModBufferFrames = 2048;
constexpr int kModStartMainVolume = 64; // what the show sets at start-up
// Measuring stops at this length of a pass, so that it always ends. The
// longest songs (slow tempo, long pattern delays, nested pattern loops) can
// pass any bound a WAV file can hold; a render of such a length is refused.
constexpr int64_t kModMaxPassHours = 100;
constexpr int64_t kModMaxPassFrames = int64_t{kModRate} * 3600 * kModMaxPassHours;

// No module file can be longer than its header, every pattern the order table
// can name at the most channels the loader accepts, and 31 samples of the
// longest length a sample header can state (65535 words).
constexpr int kModMaxSampleBytes = 0xFFFF * 2;
constexpr int64_t kModMaxFileBytes = int64_t{kPtHeaderSize} +
                                     int64_t{kPtPatterns} * kPtRows * kPtMaxChannels * 4 +
                                     int64_t{kPtSamples - 1} * kModMaxSampleBytes;

// Loads a module file of `size` bytes and puts the player, the mixer and the
// engine into the state the show starts from (including the runtime's random
// generator, which the player draws from). 1 on success; 0 with pt_errorstr set.
int modrender_load(const unsigned char *bytes, size_t size);

// Why a measured stretch of the song ended.
enum class pass_end {
    row_played_again, // the song would go back to a row already played (wrap, backward jump)
    speed_zero,       // the speed became 0: the song stands still
    length_cap,       // kModMaxPassFrames reached within one pass
};

struct song_span {
    int64_t frames = 0; // output frames of the passes, at 44100 frames per second
    int64_t ticks = 0;
    int passes = 0; // passes completed (fewer than asked when the song stood still)
    pass_end end = pass_end::row_played_again;
    int32_t end_songpos = 0; // where the next pass would start (row_played_again)
    int32_t end_row = 0;
};

// Plays ticks of the freshly loaded module without mixing and measures `passes`
// passes. A pass ends where the song would go back to a row already played in
// that pass, other than through a pattern loop (E6x): at the wrap after the
// last position, at a backward position jump, or after a tick that leaves the
// speed at 0 (that tick still counts). The player is left wherever it got to:
// load again before rendering.
song_span modrender_measure(int passes);

// Renders `frames` frames after a fresh load, at the given main volume (the
// show's is 64), handing each finished piece of interleaved little-endian
// int16 stereo to `sink`. Stops and returns 0 as soon as the sink returns 0.
// The output is what the sound card gets, wraps included. Without `wraps` it is
// mixed by the show's own callback path (mzx_render); with it, by the same
// path with the true sums kept (sd_mix_stereo_wide), which gives the same
// values and counts the wraps, and finds the quiet volume (wraps.h).
typedef int (*modrender_sink)(void *ctx, const int16_t *frames, int count);
int modrender_render(int64_t frames, int main_volume, modrender_sink sink, void *ctx,
                     void (*progress)(void *ctx, int64_t done, int64_t total),
                     mix_wraps *wraps = nullptr);

// The largest main volume below `main_volume` at which the first `frames`
// frames of the module (loaded from `bytes`) do not wrap, given `first`, the
// wraps of a render at `main_volume`: its quiet_volume, or where it could not
// tell, found by rendering again at the volumes below first.wraps_from.
int modrender_volume_without_wraps(const unsigned char *bytes, size_t size, int64_t frames,
                                   int main_volume, const mix_wraps &first);
