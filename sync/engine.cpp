#include "sync/engine.h"

#include <cmath>
#include <cstring>

#include "player/loader.h"
#include "player/replay.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "sync/triggers.h"

int32_t laite = kMzxTimerMode;
int32_t tix = 0;
int32_t screenHz = 0;
int32_t jacaja = 0;
int32_t samples_per_tick = 0;

namespace {

// 44100 x 125: frames per tick = this / (tempo x 50), so 882 at 125 beats per minute.
constexpr int32_t kTickFramesTimesTempo = kMzxRate * 125;
constexpr int32_t kTicksPerBeatTimesMinute = 50;
constexpr int32_t kStartTempo = 125;
// A stamp is the callback's start time plus the time of the segment's offset
// plus one buffer length, less this many frames: with the 2048-frame buffer it
// lies between 46 ms before the callback's start and the start itself.
constexpr int32_t kStampAllowanceFrames = 4096;
constexpr int32_t kStartMainVolume = 64;
constexpr uint32_t kSilentTimerMs = 10; // how often the silent fallback catches up

mzx_callback callbacks[kMzxCallbacks];
int32_t cbhandles[kMzxCallbacks];
int32_t callbackcount = 0;
int32_t curhandle = 1;

// Frames of the current tick still to mix; 0 at start, so the first buffer begins with a tick.
int32_t samples_left_before_tick = 0;
// Set by a successful mzx_get: the callback plays ticks only when a module is there.
bool module_loaded = false;

// Silent mode: the buffer length a device would have asked for, and the frames
// rendered since mzx_start.
int32_t silent_buffer_frames = kMzxBufferFrames;
int64_t silent_frames_done = 0;
bool silent_running = false; // mzx_start ran in silent mode and mzx_close did not

// The mixer without a device: what the dsp16 driver would have set up, minus SDL.
void install_mixer_without_device(int rate, int buffer_frames) {
    callbackcount = 0;
    sd_mix_init(rate, buffer_frames);
    sd_mix_setfunctions();
    sd_setmainvolume(kStartMainVolume);
    position_times_init();
    silent_buffer_frames = buffer_frames > 0 ? buffer_frames : kMzxBufferFrames;
}

uint32_t silent_timer(uint32_t interval) {
    mzx_platform_lock();
    mzx_silent_catch_up(mzx_platform_ticks());
    mzx_platform_unlock();
    return interval;
}

int finish_get(int loaded) {
    module_loaded = loaded != 0;
    if (!module_loaded) return 0;
    pt_init();
    return 1;
}

void prepare_get() {
    pt_rowcount = 0;
    pt_songpos = 0;
    // No driver yet (mzx_init never ran): the loader and the player need the
    // table, so the mixer's own functions go in; nothing is mixed unless a
    // callback path runs.
    if (sd_getsample == nullptr || sd_setactivechannels == nullptr) sd_mix_setfunctions();
}

} // namespace

int mzx_init_silent(int rate, int buffer_frames) {
    install_mixer_without_device(rate, buffer_frames);
    laite = kMzxSilentMode;
    return 1;
}

void mzx_init_device_opened(int rate) {
    laite = kMzxDeviceMode;
    callbackcount = 0;
    sd_init(rate, sd_buffer_length); // the mixer is sized by the buffer the device granted
    sd_setmainvolume(kStartMainVolume);
    sd_start();
    position_times_init();
}

int mzx_init_offline(int rate, int buffer_frames) {
    install_mixer_without_device(rate, buffer_frames);
    laite = kMzxOfflineMode;
    return 1;
}

int mzx_get(unsigned char *image) {
    prepare_get();
    return finish_get(pt_takemod(image));
}

int mzx_get_sized(const unsigned char *bytes, size_t size) {
    prepare_get();
    return finish_get(pt_takemod_sized(bytes, size));
}

void mzx_start(int screen_rate) {
    tix = static_cast<int32_t>(mzx_platform_ticks());
    screenHz = screen_rate;
    update_samples_per_tick();
    // A rate of 0 or less would divide by zero; it leaves no timer period.
    jacaja = screen_rate > 0 ? 1000 / screen_rate : 0;
    switch (laite) {
    case kMzxDeviceMode:
        mzx_platform_pause_audio(0);
        break;
    case kMzxSilentMode:
        silent_frames_done = 0;
        silent_running = true;
        mzx_platform_set_timer(kSilentTimerMs, silent_timer);
        break;
    case kMzxTimerMode:
        if (jacaja > 0) mzx_platform_set_timer(static_cast<uint32_t>(jacaja), timeri);
        break;
    default: // offline: the caller renders
        break;
    }
}

void mzx_close() {
    switch (laite) {
    case kMzxSilentMode:
        mzx_platform_set_timer(0, nullptr);
        mzx_platform_lock();
        silent_running = false;
        mzx_platform_unlock();
        break;
    case kMzxTimerMode:
        mzx_platform_set_timer(0, nullptr);
        break;
    case kMzxDeviceMode:
        if (sd_stop != nullptr) sd_stop();
        if (sd_shutdown != nullptr) sd_shutdown();
        break;
    default:
        break;
    }
}

uint32_t mzx_time() {
    if (jacaja <= 0) return 0; // before mzx_start
    return (mzx_platform_ticks() - static_cast<uint32_t>(tix)) / static_cast<uint32_t>(jacaja);
}

void mzx_set_mastervolume(double volume) {
    if (sd_setmainvolume == nullptr) return; // no driver: nothing to set
    // volume x 63, truncated toward zero. Values beyond the int range (or NaN)
    // cannot be converted; they are taken as the nearest int (NaN as 0) and the
    // mixer then limits the result as usual.
    const double scaled = volume * 63.0;
    int main_volume = 0;
    if (scaled >= 2147483647.0)
        main_volume = 2147483647;
    else if (scaled <= -2147483648.0)
        main_volume = -2147483647 - 1;
    else if (!std::isnan(scaled))
        main_volume = static_cast<int>(scaled);
    sd_setmainvolume(main_volume);
}

int mzx_set_callback(mzx_callback callback) {
    if (callbackcount > kMzxCallbacks - 1) return 0;
    callbacks[callbackcount] = callback;
    cbhandles[callbackcount] = curhandle;
    ++callbackcount;
    return curhandle++;
}

void update_samples_per_tick() {
    // The player's tempo is 125 after pt_init and 32..255 after that; before any
    // module it may still be 0, which would divide by zero and stall the
    // callback, so the start tempo stands in.
    const int32_t tempo = pt_bpmtempo > 0 ? pt_bpmtempo : kStartTempo;
    samples_per_tick = kTickFramesTimesTempo / (tempo * kTicksPerBeatTimesMinute);
}

namespace {

// The body of mzx_render: `mix(off, n)` mixes the n frames of the segment that
// starts `off` frames into the buffer.
template <typename MixSegment>
void render_segments(int frames, int limit, uint32_t starting_ticks, MixSegment mix) {
    int32_t off = 0;
    while (off < limit) {
        // Stamp time: start + ((off + frames) x 1000 - 4096000) / 44100 ms,
        // division truncating toward zero (the product is negative for the
        // early segments). 64-bit so that long offline buffers cannot overflow;
        // the value is the same as in 32 bits wherever 32 bits suffice.
        const int64_t delay_ms =
            (static_cast<int64_t>(off + frames) * 1000 - int64_t{kStampAllowanceFrames} * 1000) /
            kMzxRate;
        const int32_t stamp =
            static_cast<int32_t>(starting_ticks + static_cast<uint32_t>(delay_ms));
        // The player's position before a due tick: a row entered by a tick is
        // stamped at the top of the segment after it.
        position_times_update(pt_songpos, pt_rowcount, stamp);
        if (samples_left_before_tick <= 0) {
            if (module_loaded) {
                pt_play();
                update_sample_trig_times();
            }
            update_samples_per_tick();
            samples_left_before_tick = samples_per_tick;
        }
        const int32_t n =
            limit - off < samples_left_before_tick ? limit - off : samples_left_before_tick;
        mix(off, n);
        samples_left_before_tick -= n;
        off += n;
    }
}

} // namespace

void mzx_render(int16_t *stream, int frames, uint32_t starting_ticks) {
    render_segments(frames, frames, starting_ticks, [stream](int32_t off, int32_t n) {
        sd_mix_stereo(stream != nullptr ? stream + 2 * off : nullptr, n);
    });
}

void mzx_render_part(int16_t *stream, int frames, int limit, uint32_t starting_ticks) {
    if (limit > frames) limit = frames;
    render_segments(frames, limit, starting_ticks, [stream](int32_t off, int32_t n) {
        sd_mix_stereo(stream != nullptr ? stream + 2 * off : nullptr, n);
    });
}

void mzx_render_segments(int frames, uint32_t starting_ticks, mzx_segment_mixer mix, void *ctx) {
    render_segments(frames, frames, starting_ticks,
                    [mix, ctx](int32_t off, int32_t n) { mix(ctx, off, n); });
}

void mix_newhand(void * /*user*/, unsigned char *stream, int len) {
    const uint32_t starting_ticks = mzx_platform_ticks();
    if (laite != kMzxDeviceMode) return; // the buffer keeps the library's silence
    // 4 bytes per stereo frame; a remainder is dropped. SDL's buffer is
    // allocated for 16-bit samples, so it is aligned for int16_t.
    mzx_render(reinterpret_cast<int16_t *>(stream), len / 4, starting_ticks);
}

uint32_t timeri(uint32_t interval) {
    if (laite == kMzxTimerMode && module_loaded) {
        pt_play();
        update_sample_trig_times();
    }
    return interval;
}

void mzx_silent_catch_up(uint32_t now) {
    if (laite != kMzxSilentMode || !silent_running) return;
    // A device asks for buffer k at about tix + k x buffer / 44100 s. Render, with
    // no stream, every buffer whose time has come, each stamped from that time,
    // so positions advance exactly as they would with sound.
    const int32_t elapsed = static_cast<int32_t>(now - static_cast<uint32_t>(tix));
    while (elapsed >= 0 && silent_frames_done * 1000 / kMzxRate <= elapsed) {
        const uint32_t buffer_ticks = static_cast<uint32_t>(tix) +
                                      static_cast<uint32_t>(silent_frames_done * 1000 / kMzxRate);
        mzx_render(nullptr, silent_buffer_frames, buffer_ticks);
        silent_frames_done += silent_buffer_frames;
    }
}

int32_t mzx_samples_left_before_tick() {
    return samples_left_before_tick;
}

void mzx_reset() {
    laite = kMzxTimerMode;
    tix = 0;
    screenHz = 0;
    jacaja = 0;
    samples_per_tick = 0;
    std::memset(callbacks, 0, sizeof callbacks);
    std::memset(cbhandles, 0, sizeof cbhandles);
    callbackcount = 0;
    curhandle = 1;
    samples_left_before_tick = 0;
    module_loaded = false;
    silent_buffer_frames = kMzxBufferFrames;
    silent_frames_done = 0;
    silent_running = false;
    position_times_reset();
    sample_trig_times_reset();
}

void mzx_save_state(mzx_state *out) {
    out->samples_left_before_tick = samples_left_before_tick;
    out->samples_per_tick = samples_per_tick;
    out->tix = tix;
    out->silent_frames_done = silent_frames_done;
}

void mzx_restore_state(const mzx_state &in) {
    samples_left_before_tick = in.samples_left_before_tick;
    samples_per_tick = in.samples_per_tick;
    tix = in.tix;
    silent_frames_done = in.silent_frames_done;
}
