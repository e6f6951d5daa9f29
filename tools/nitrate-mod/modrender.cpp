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

// The buffer being rendered while wraps are counted, and the frames of it that
// are kept (the last one of a render may be cut).
struct counted_buffer {
    wrap_count *count;
    int16_t *buffer;
    int kept;
};

// A segment mixed with its true sums, which then become the buffer's values.
void mix_counted_segment(void *ctx, int32_t offset, int32_t frames) {
    static int64_t sums[kModBufferFrames];
    counted_buffer &b = *static_cast<counted_buffer *>(ctx);
    std::memset(sums, 0, sizeof(int64_t) * static_cast<size_t>(frames));
    mix_channel mixed[kMixChannels];
    const int channels = sd_mix_stereo_wide(sums, frames, mixed);
    const int counted = std::max(0, std::min(frames, b.kept - offset));
    wrap_count_segment(*b.count, b.buffer + 2 * offset, sums, frames, counted, mixed, channels);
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

namespace {

int render(int64_t frames, int main_volume, modrender_sink sink, void *ctx,
           void (*progress)(void *ctx, int64_t done, int64_t total), wrap_count *count) {
    sd_setmainvolume(main_volume);
    // Device buffers are rendered one after another into a larger block, which
    // goes to the sink whole: fewer, larger writes.
    constexpr int kBlockBuffers = 16;
    static int16_t block[kBlockBuffers * kModBufferFrames * 2];
    int64_t done = 0;
    int64_t buffer_index = 0;
    while (done < frames) {
        int count_in_block = 0;
        for (int b = 0; b < kBlockBuffers && done + count_in_block < frames; ++b) {
            int16_t *buffer = block + 2 * count_in_block;
            // The device hands the callback a buffer of silence; the mixer adds into it.
            std::memset(buffer, 0, sizeof(int16_t) * 2 * kModBufferFrames);
            // The time a device would call at: buffer k after k x 2048 / 44100 s.
            offline_now = static_cast<uint32_t>(buffer_index * kModBufferFrames * 1000 / kModRate);
            const int64_t left = frames - done - count_in_block;
            const int kept = left < kModBufferFrames ? static_cast<int>(left) : kModBufferFrames;
            if (count != nullptr) {
                counted_buffer counted{count, buffer, kept};
                mzx_render_segments(kModBufferFrames, offline_now, mix_counted_segment, &counted);
            } else {
                mzx_render(buffer, kModBufferFrames, offline_now);
            }
            ++buffer_index;
            count_in_block += kept;
        }
        if (!sink(ctx, block, count_in_block)) return 0;
        done += count_in_block;
        if (progress != nullptr) progress(ctx, done, frames);
    }
    return 1;
}

int discard(void *, const int16_t *, int) {
    return 1;
}

int64_t wraps_at(const unsigned char *bytes, size_t size, int64_t frames, int volume) {
    if (!modrender_load(bytes, size)) return -1;
    mix_wraps w;
    wrap_count count;
    wrap_count_begin(count, &w, volume, false);
    render(frames, volume, discard, nullptr, nullptr, &count);
    return w.samples;
}

} // namespace

int modrender_render(int64_t frames, int main_volume, modrender_sink sink, void *ctx,
                     void (*progress)(void *ctx, int64_t done, int64_t total), mix_wraps *wraps) {
    if (wraps == nullptr) return render(frames, main_volume, sink, ctx, progress, nullptr);
    wrap_count count;
    wrap_count_begin(count, wraps, main_volume, true);
    if (!render(frames, main_volume, sink, ctx, progress, &count)) return 0;
    wrap_count_end(count);
    return 1;
}

int modrender_volume_without_wraps(const unsigned char *bytes, size_t size, int64_t frames,
                                   int main_volume, const mix_wraps &first) {
    if (first.quiet_volume >= 0) return first.quiet_volume;
    // Every volume from wraps_from up wraps; below it, the first that renders clean.
    for (int volume = std::min(first.wraps_from, main_volume) - 1; volume > 0; --volume)
        if (wraps_at(bytes, size, frames, volume) == 0) return volume;
    return 0;
}
