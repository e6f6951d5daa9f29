#include "tools/nitrate-mod/modrender.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>

#include "player/loader.h"
#include "player/random.h"
#include "player/replay.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sync/engine.h"
#include "sync/platform.h"

namespace {

constexpr int kRows = kPtRows;

uint32_t offline_now = 0;

// The true sums of the device buffer being rendered, while wraps are counted.
const int16_t *wide_base = nullptr;
int32_t wide_sums[2 * kModBufferFrames];

// Each channel's part mixed again into a buffer of its own, in two halves of
// its gains: a gain is at most 510 (main volume 252), a half at most 255, and
// 255 x 128 fits 16 bits, so each half's value is exact and their sum is the
// channel's true part. The copy of the record keeps the real one untouched.
void add_true_part(const mix_channel *channel, const int16_t *out, int frames, uint32_t lvol,
                   uint32_t rvol) {
    static int16_t part[2 * kModBufferFrames];
    const size_t at = static_cast<size_t>(out - wide_base);
    constexpr uint32_t kHalf = 255;
    const uint32_t gains[2][2] = {
        {lvol < kHalf ? lvol : kHalf, rvol < kHalf ? rvol : kHalf},
        {lvol < kHalf ? 0 : lvol - kHalf, rvol < kHalf ? 0 : rvol - kHalf}};
    for (const auto &g : gains) {
        if (g[0] == 0 && g[1] == 0) continue;
        mix_channel copy = *channel;
        std::memset(part, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
        sd_c_imixstereo_tos16i(&copy, part, frames, g[0], g[1]);
        for (int i = 0; i < 2 * frames; ++i) wide_sums[at + static_cast<size_t>(i)] += part[i];
    }
}

void count_wraps(const int16_t *buffer, int frames, mix_wraps *wraps) {
    for (int i = 0; i < 2 * frames; ++i) {
        const int32_t sum = wide_sums[i];
        if (sum > INT16_MAX || sum < INT16_MIN) ++wraps->samples;
        if (sum > wraps->highest) wraps->highest = sum;
        if (sum < wraps->lowest) wraps->lowest = sum;
        if (static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(sum))) != buffer[i])
            ++wraps->unexplained;
    }
}

// What the player keeps from program start because pt_init leaves it alone:
// the default pans (changed by E8x), the pans and the glissando switches.
void restore_player_program_start() {
    std::memcpy(pt_defaultpan, pt_defaultpan_initial, sizeof pt_defaultpan);
    std::memset(pt_pan, 0, sizeof pt_pan);
    std::memset(pt_glissando, 0, sizeof pt_glissando);
}

// Where the next row advance of pt_play goes, from the state before the tick
// (the player's own rule, pt_advance_row, applied to a copy).
struct row_step {
    bool advances;
    bool new_position; // the row counter ran past 63 (end of pattern, break or jump)
    int32_t songpos;
    int32_t row;
};

row_step predict_row_step() {
    row_step step{false, false, pt_songpos, pt_rowcount};
    if (pt_vbtempo == 0 || pt_vbcount + 1 < pt_vbtempo) return step;
    for (int32_t delay : pt_pattdelay)
        if (delay > 0) return step; // a pattern delay swallows this row start
    int32_t firstline = pt_firstline;
    step.advances = true;
    step.new_position = pt_advance_row(step.songpos, step.row, firstline);
    return step;
}

} // namespace

int modrender_load(const unsigned char *bytes, size_t size) {
    // A virtual clock: nothing here waits for real time or opens a device.
    offline_now = 0;
    const mzx_platform offline = mzx_virtual_platform(&offline_now);
    mzx_set_platform(&offline);
    mzx_reset();
    mzx_init_offline(kModRate, kModBufferFrames);
    restore_player_program_start();
    // The player draws its random waveform from the show's generator, which
    // the show never seeds: the state of an unseeded generator is that of srand(1).
    pt_srand(1);
    return mzx_get_sized(bytes, size);
}

song_span modrender_measure(int passes) {
    song_span span;
    std::bitset<kPtPositions * kRows> played;
    int32_t current_songpos = -1;
    int64_t pass_frames = 0;
    while (span.passes < passes) {
        const row_step step = predict_row_step();
        if (step.advances) {
            const bool valid = step.songpos >= 0 && step.songpos < kPtPositions;
            const size_t index = valid ? static_cast<size_t>(step.songpos * kRows + step.row) : 0;
            // Going back inside the current position without a new position can
            // only be a pattern loop (E6x): those rows may be played again.
            const bool same_pattern = !step.new_position && step.songpos == current_songpos;
            if (valid && !same_pattern && played.test(index)) {
                ++span.passes;
                span.end = pass_end::row_played_again;
                span.end_songpos = step.songpos;
                span.end_row = step.row;
                played.reset();
                pass_frames = 0;
                if (span.passes == passes) break;
            }
            if (valid) played.set(index);
            current_songpos = step.songpos;
        }
        pt_play();
        update_samples_per_tick();
        span.frames += samples_per_tick;
        pass_frames += samples_per_tick;
        ++span.ticks;
        if (pt_vbtempo == 0) {
            // The song stands still: every later tick replays this row.
            ++span.passes;
            span.end = pass_end::speed_zero;
            break;
        }
        if (pass_frames >= kModMaxPassFrames) {
            ++span.passes;
            span.end = pass_end::length_cap;
            played.reset();
            pass_frames = 0;
        }
    }
    return span;
}

int modrender_render(int64_t frames, int main_volume, modrender_sink sink, void *ctx,
                     void (*progress)(void *ctx, int64_t done, int64_t total), mix_wraps *wraps) {
    sd_setmainvolume(main_volume);
    // Device buffers are rendered one after another into a larger block, which
    // goes to the sink whole: fewer, larger writes.
    constexpr int kBlockBuffers = 16;
    static int16_t block[kBlockBuffers * kModBufferFrames * 2];
    int64_t done = 0;
    int64_t buffer_index = 0;
    while (done < frames) {
        int count = 0;
        for (int b = 0; b < kBlockBuffers && done + count < frames; ++b) {
            int16_t *buffer = block + 2 * count;
            // The device hands the callback a buffer of silence; the mixer adds into it.
            std::memset(buffer, 0, sizeof(int16_t) * 2 * kModBufferFrames);
            // The time a device would call at: buffer k after k x 2048 / 44100 s.
            offline_now = static_cast<uint32_t>(buffer_index * kModBufferFrames * 1000 / kModRate);
            if (wraps != nullptr) {
                std::memset(wide_sums, 0, sizeof wide_sums);
                wide_base = buffer;
                mix_channel_observer = add_true_part;
            }
            mzx_render(buffer, kModBufferFrames, offline_now);
            mix_channel_observer = nullptr;
            if (wraps != nullptr) {
                // Only the frames that are kept count (the last buffer may be cut).
                const int64_t kept = frames - done - count;
                const int n = kept < kModBufferFrames ? static_cast<int>(kept) : kModBufferFrames;
                count_wraps(buffer, n, wraps);
            }
            ++buffer_index;
            const int64_t left = frames - done - count;
            count += left < kModBufferFrames ? static_cast<int>(left) : kModBufferFrames;
        }
        if (!sink(ctx, block, count)) return 0;
        done += count;
        if (progress != nullptr) progress(ctx, done, frames);
    }
    return 1;
}

namespace {

int discard(void *, const int16_t *, int) {
    return 1;
}

int64_t wraps_at(const unsigned char *bytes, size_t size, int64_t frames, int volume) {
    mix_wraps w;
    if (!modrender_load(bytes, size)) return -1;
    modrender_render(frames, volume, discard, nullptr, nullptr, &w);
    return w.samples;
}

} // namespace

int modrender_volume_without_wraps(const unsigned char *bytes, size_t size, int64_t frames,
                                   int main_volume, const mix_wraps &first) {
    // The gains grow with the main volume (truncated), so the sums shrink about in
    // proportion: the guess scales the volume by how far the furthest sum went.
    double ratio = 1.0;
    if (first.highest > INT16_MAX) ratio = static_cast<double>(INT16_MAX) / first.highest;
    if (first.lowest < INT16_MIN)
        ratio = std::min(ratio, static_cast<double>(INT16_MIN) / first.lowest);
    int volume = static_cast<int>(main_volume * ratio);
    if (volume >= main_volume) volume = main_volume - 1;
    // Truncated gains and sums of both signs make the guess inexact: step down
    // until nothing wraps, then up while the next volume still does not.
    while (volume > 0 && wraps_at(bytes, size, frames, volume) != 0) --volume;
    while (volume + 1 < main_volume && wraps_at(bytes, size, frames, volume + 1) == 0) ++volume;
    return volume;
}
