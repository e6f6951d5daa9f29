// Where the 16-bit mix of a render wraps around, counted from the true sums of
// the channels (sd_mix_stereo_wide), and the largest main volume below the
// rendered one at which nothing would wrap, found from the same render.
//
// Finding that volume without rendering again: a channel's gain at main volume
// w is floor(x w) for a factor x fixed by its volume and panning, so going from
// the rendered volume V down to w scales each gain by w / V give or take less
// than 1. A sum S of k channels (each sample at most 128 in size) therefore
// becomes (w / V) S plus or minus less than 128 k. Stretches whose sums stay
// far enough inside the range cannot wrap at any lower volume and are
// forgotten; the few that come close keep their channel records and are mixed
// again, alone, at each volume tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/mixer.h"

// Samples (left and right counted apart) whose true sum of the channels lies
// outside -32768..32767, so that the buffer holds it wrapped around (an
// audible click), and the furthest sums seen.
struct mix_wraps {
    int64_t samples = 0;
    int64_t highest = 0; // the largest sum (0 when none above 0)
    int64_t lowest = 0;  // the smallest sum (0 when none below 0)
    // When samples != 0: every main volume from wraps_from up to the rendered
    // one wraps somewhere, and quiet_volume is the largest below it that does
    // not; -1 when the render kept too much to tell (then render again at the
    // volumes below wraps_from, see modrender_volume_without_wraps).
    int wraps_from = 0;
    int quiet_volume = -1;
};

// A stretch of the render that might wrap at a lower volume: the channel
// records it was mixed from (in wrap_count::records) and its furthest sums.
struct wrap_stretch {
    size_t first;     // index of its first record
    int32_t channels; // records mixed into it
    int32_t frames;   // frames that count
    int32_t highest;
    int32_t lowest;
};

struct wrap_count {
    mix_wraps *wraps = nullptr;
    int volume = 0;       // main volume of the render
    bool keep = false;    // keep stretches to find quiet_volume
    bool complete = true; // every stretch that may wrap below wraps_from is kept
    size_t record_limit = 0;
    std::vector<wrap_stretch> stretches;
    std::vector<mix_channel> records;
};

// Records kept at most (about 64 bytes each) before a render gives up finding
// the quiet volume by itself: 32 MiB.
constexpr size_t kWrapRecordLimit = size_t{1} << 19;

// Starts counting into `wraps` (reset) for a render at main volume `volume`;
// with `keep`, stretches are kept (at most `record_limit` channel records) to
// find the quiet volume at wrap_count_end.
void wrap_count_begin(wrap_count &count, mix_wraps *wraps, int volume, bool keep,
                      size_t record_limit = kWrapRecordLimit);

// One mixed segment of `frames` frames: its true sums (sd_mix_stereo_wide's
// frames) go into `out` (interleaved left, right) as the 16-bit values the
// device would get into a buffer of silence, and the first `counted` frames
// are counted. `mixed` holds the `channels` records they were mixed from.
void wrap_count_segment(wrap_count &count, int16_t *out, const int64_t *sums, int frames,
                        int counted, const mix_channel *mixed, int channels);

// Fills wraps_from and quiet_volume. The kept records point into the loaded
// module's samples: call before another module is loaded.
void wrap_count_end(wrap_count &count);
