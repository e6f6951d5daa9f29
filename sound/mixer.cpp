#include "sound/mixer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/driver.h"

namespace {

// Quirk: the Amiga clock used to turn periods into pitches is 3546836, not
// the 3546895 of the PAL hardware: the music was tuned against this value.
// Pinned by Mixer.PitchRuleUsesTheFixedClockAndKeeps24FractionBits.
constexpr int32_t kAmigaClock = 3546836;
constexpr double kAmigaClockDouble = 3546836.0;
constexpr double kFracScale = 16777216.0; // 2^24: the step keeps 24 fractional bits
constexpr int32_t kMaxMainVolume = 252;
constexpr int32_t kGainDivisor = 8064; // 128 * 63: volume 64 x main 63 x pan 255 -> gain 127
constexpr int32_t kCentrePan = 127;
constexpr int32_t kBusLevelUnity = 128;

mix_channel *curchan = &mix_channels[0];

void sd_mix_initchannel(mix_channel *ch) {
    ch->data = nullptr;
    ch->sample = 0;
    ch->volume = 0;
    ch->pos_frac = 0;
    ch->pos_int = 0;
    ch->step_frac = 0;
    ch->step_int = 0;
    ch->loop_start = 0;
    ch->loop_end = 0;
    ch->loop_on = 0;
    ch->panning = kCentrePan;
    ch->period_changed = 1;
    ch->offset_changed = 1;
    // The length goes back to 0 with the data pointer: it is 0 at program
    // start anyway, and a second initialisation (tests, tools) must not
    // leave a length beside a null data pointer.
    ch->length = 0;
}

void sd_mix_initsample(mix_sample *s) {
    s->data = nullptr;
    s->length = 0; // as for channels: never a length beside a null pointer
    s->loop_start = 0;
    s->loop_end = 0;
    s->loop_on = 0;
    s->bus = &mix_buses[0];
}

} // namespace

mix_sample mix_samples[kMixSamples];
mix_channel mix_channels[kMixChannels];
mix_channel mix_realchannels[kMixChannels];
int32_t mix_curchannel = 0;
int32_t mix_activechannels = 4;
int32_t mix_mainvolume = 63;
int32_t sd_mix_rate = kMixDefaultRate;
mix_bus mix_buses[kMixBuses];

int mix_getsample(int number, const int8_t *data, int length, int loop_start, int loop_end,
                  int loop_on) {
    mix_sample *s = &mix_samples[number];
    s->data = data;
    s->length = length;
    s->loop_start = loop_start;
    s->loop_end = loop_end;
    s->loop_on = loop_on;
    return 1;
}

void mix_selectchannel(int channel) {
    mix_curchannel = channel;
    curchan = &mix_channels[channel];
}

// Quirk: switches the sample under the running position: position, step,
// volume, panning and flags stay, so without an offset the new data plays on
// from where the old one was. Pinned by
// Mixer.SetSampleSwitchesDataUnderTheRunningPosition.
void mix_setsample(int number) {
    const mix_sample *s = &mix_samples[number];
    curchan->sample = number;
    curchan->data = s->data;
    curchan->loop_start = static_cast<uint32_t>(s->loop_start);
    curchan->loop_end = static_cast<uint32_t>(s->loop_end);
    curchan->loop_on = s->loop_on;
    curchan->length = static_cast<uint32_t>(s->length);
}

void mix_setvolume(int volume) {
    curchan->volume = volume;
}

void mix_setpanning(int panning) {
    curchan->panning = panning;
}

void mix_setoffset(uint32_t offset) {
    // Quirk: an offset past the loop end turns the loop off until the next
    // mix_setsample reloads the flag. Pinned by Mixer.OffsetRule.
    if (offset > curchan->loop_end) curchan->loop_on = 0;
    // An offset at or past the end is ignored (position and flag unchanged).
    if (offset < curchan->length) {
        curchan->pos_int = offset;
        curchan->pos_frac = 0;
        curchan->offset_changed = 1;
    }
}

// Quirk: a signed comparison, so negative volumes are stored as they come.
// Pinned by Mixer.MainVolumeIsLimitedTo252WithASignedComparison.
void mix_setmainvolume(int volume) {
    mix_mainvolume = volume <= kMaxMainVolume ? volume : kMaxMainVolume;
}

void mix_setactivechannels(int count) {
    mix_activechannels = count;
}

void mix_setamigaperiod(int period) {
    if (period != 0) {
        // Integer part: two truncating integer divisions, clock / period first.
        curchan->step_int = static_cast<uint32_t>((kAmigaClock / period) / sd_mix_rate);
        // Quirk: the fractional part comes from the double ratio with only 24
        // bits kept, shifted into the top of the 32-bit fraction. Pinned by
        // Mixer.PitchRuleUsesTheFixedClockAndKeeps24FractionBits.
        double ratio = kAmigaClockDouble / (static_cast<double>(period) * sd_mix_rate);
        double whole;
        double frac = std::modf(ratio, &whole);
        curchan->step_frac = static_cast<uint32_t>(static_cast<int32_t>(frac * kFracScale)) << 8;
    } else {
        // Quirk: period 0 holds the channel where it is; it is still mixed.
        // Pinned by Mixer.PeriodZeroStopsTheAdvanceButRaisesTheFlag.
        curchan->step_int = 0;
        curchan->step_frac = 0;
    }
    curchan->period_changed = 1;
}

void sd_mix_setfunctions() {
    sd_getsample = mix_getsample;
    sd_selectchannel = mix_selectchannel;
    sd_setsample = mix_setsample;
    sd_setamigaperiod = mix_setamigaperiod;
    sd_setvolume = mix_setvolume;
    sd_setpanning = mix_setpanning;
    sd_setoffset = mix_setoffset;
    sd_setmainvolume = mix_setmainvolume;
    sd_setactivechannels = mix_setactivechannels;
}

void mix_bus_init(mix_bus *bus, int frames, int channels) {
    // Not cleared: no part of the mixing path reads the bus buffers (the buses
    // are wired by sd_mix_init and never mixed; Mixer.InitResetsRecordsAndWiresTheBuses).
    bus->buffer = static_cast<int32_t *>(
        std::malloc(sizeof(int32_t) * static_cast<size_t>(frames) * static_cast<size_t>(channels)));
    bus->frames = frames;
    bus->channels = channels;
    for (mix_bus_input &in : bus->inputs) in = {nullptr, 0};
    bus->effects[0] = nullptr;
    bus->effects[1] = nullptr;
}

void mix_bus_add_input(mix_bus *bus, mix_bus *input, int level) {
    for (mix_bus_input &in : bus->inputs) {
        if (in.bus == nullptr) {
            in.bus = input;
            in.level = level;
            return;
        }
    }
}

void mix_bus_add_effect(mix_bus *bus, void *effect) {
    for (void *&slot : bus->effects) {
        if (slot == nullptr) {
            slot = effect;
            return;
        }
    }
}

void mix_bus_clear(mix_bus *bus) {
    if (bus->buffer == nullptr) return;
    for (int32_t i = 0; i < bus->frames * bus->channels; ++i) bus->buffer[i] = 0;
}

void sd_mix_init(int rate, int buffer_frames) {
    sd_mix_rate = rate;
    for (mix_bus &bus : mix_buses) {
        // Only the first call allocates at program start; a later call (tests)
        // releases the previous buffer instead of leaking it.
        std::free(bus.buffer);
        mix_bus_init(&bus, buffer_frames, 2);
    }
    for (int i = 0; i < kMixChannels; ++i) {
        sd_mix_initchannel(&mix_channels[i]);
        sd_mix_initchannel(&mix_realchannels[i]);
    }
    for (mix_sample &s : mix_samples) sd_mix_initsample(&s);
    for (mix_sample &s : mix_samples) s.bus = &mix_buses[0];
    mix_bus_add_input(&mix_buses[kMixBuses - 1], &mix_buses[0], kBusLevelUnity);
}

void long_addition(uint32_t *integer, uint32_t *fraction, const uint32_t *step_integer,
                   const uint32_t *step_fraction) {
    uint32_t old = *fraction;
    *integer += *step_integer;
    *fraction += *step_fraction; // wraps modulo 2^32
    if (*fraction < old) *integer += 1;
}

void mix_copychannel(mix_channel *mixing, mix_channel *player) {
    uint32_t pos_int = mixing->pos_int;
    uint32_t pos_frac = mixing->pos_frac;
    uint32_t step_int = mixing->step_int;
    uint32_t step_frac = mixing->step_frac;
    *mixing = *player;
    if (player->offset_changed) {
        player->offset_changed = 0;
    } else {
        mixing->pos_int = pos_int;
        mixing->pos_frac = pos_frac;
    }
    if (player->period_changed) {
        player->period_changed = 0;
    } else {
        mixing->step_int = step_int;
        mixing->step_frac = step_frac;
    }
}

namespace {

// Adds `n` frames of one channel into `out` (or only advances when `out` is
// null), for a stretch in which the caller has made sure that no frame
// reaches a loop end or the sample's end: no checks inside.
inline void mix_run(uint64_t &pos, uint64_t step, const int8_t *data, int16_t *&out, uint32_t n,
                    uint32_t lvol, uint32_t rvol) {
    if (out == nullptr) {
        pos += step * n; // the same as n single steps: nothing wraps within a run
        return;
    }
    int16_t *o = out;
    for (uint32_t i = 0; i < n; ++i) {
        pos += step;
        const uint32_t s = static_cast<uint32_t>(static_cast<int32_t>(data[pos >> 32]));
        // Quirk: unsigned arithmetic, stored back as 16 bits: sums wrap, no
        // clipping. Pinned by Mixer.SumsWrapAt16BitsInsteadOfClipping.
        o[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(o[0]) + lvol * s));
        o[1] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(o[1]) + rvol * s));
        o += 2;
    }
    out = o;
}

// The same into the true sums (mixer.h): one multiply adds a byte's part to
// both halves of the frame.
inline void mix_run(uint64_t &pos, uint64_t step, const int8_t *data, int64_t *&out, uint32_t n,
                    uint32_t lvol, uint32_t rvol) {
    if (out == nullptr) {
        pos += step * n;
        return;
    }
    const int64_t gains = mix_wide_gains(lvol, rvol);
    int64_t *const o = out;
    for (uint32_t i = 0; i < n; ++i) {
        pos += step;
        o[i] += data[pos >> 32] * gains;
    }
    out += n;
}

// One frame's byte `s` added at its gains (nothing when there is no output).
inline void mix_frame(int16_t *&out, uint32_t s, uint32_t lvol, uint32_t rvol) {
    if (out == nullptr) return;
    out[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(out[0]) + lvol * s));
    out[1] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(out[1]) + rvol * s));
    out += 2;
}

inline void mix_frame(int64_t *&out, uint32_t s, uint32_t lvol, uint32_t rvol) {
    if (out == nullptr) return;
    *out++ += static_cast<int32_t>(s) * mix_wide_gains(lvol, rvol);
}

// The largest 32.32 position whose byte may be read without a check: up to and
// including loop_end for a loop, up to length - 1 for a one-shot (0 for an
// empty one, which the caller treats as never reachable).
inline uint64_t unchecked_limit(const mix_channel *ch) {
    uint64_t limit;
    if (ch->loop_on != 0)
        limit = (static_cast<uint64_t>(ch->loop_end) << 32) | 0xFFFFFFFFu;
    else
        limit = ch->length == 0 ? 0 : ((static_cast<uint64_t>(ch->length - 1) << 32) | 0xFFFFFFFFu);
    return limit;
}

template <typename Frames>
void mix_channel_into(mix_channel *ch, Frames out, int frames, uint32_t lvol, uint32_t rvol) {
    // The 32.32 position and step are held as single 64-bit values: one
    // 64-bit add is exactly long_addition (the fraction's carry goes into the
    // integer part, everything modulo 2^32 per half).
    uint64_t pos = (static_cast<uint64_t>(ch->pos_int) << 32) | ch->pos_frac;
    const uint64_t step = (static_cast<uint64_t>(ch->step_int) << 32) | ch->step_frac;
    const int8_t *const data = ch->data;
    const bool loop_on = ch->loop_on != 0;
    const uint64_t limit = unchecked_limit(ch);
    const bool limit_reachable = loop_on || ch->length != 0;

    uint32_t left = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    while (left > 0) {
        // Frames that stay at or below the limit: each of the next `run`
        // positions is pos + k x step <= limit, so nothing wraps or ends.
        uint32_t run = 0;
        if (limit_reachable && pos <= limit) {
            const uint64_t room = step == 0 ? left : (limit - pos) / step;
            run = room < left ? static_cast<uint32_t>(room) : left;
        }
        mix_run(pos, step, data, out, run, lvol, rvol);
        left -= run;
        if (left == 0) break;

        // One frame with the boundary rules: the position advances before
        // the read.
        pos += step;
        uint32_t pos_int = static_cast<uint32_t>(pos >> 32);
        if (loop_on) {
            // Quirk: a loop plays loop_start + 1 .. loop_end inclusive (so a
            // loop ending at the sample's end reads the byte after it); the
            // overshoot past loop_end is dropped, the fraction stays. Pinned by
            // Mixer.PositionAdvancesBeforeTheReadAndLoopsPlayStartPlusOneToEnd and
            // Mixer.LoopEndingAtTheSampleEndReadsTheByteAfterIt.
            if (pos_int > ch->loop_end) {
                pos_int = ch->loop_start + 1;
                pos = (static_cast<uint64_t>(pos_int) << 32) | static_cast<uint32_t>(pos);
            }
        } else if (pos_int >= ch->length) {
            // Quirk: at a one-shot's end the record parks at position 0 with
            // step 0 and volume 0 (pos_frac stays); the rest of the segment gets
            // nothing. Pinned by Mixer.OneShotEndParksTheChannelThenHoldsItsFirstByte.
            ch->pos_int = 0;
            ch->pos_frac = static_cast<uint32_t>(pos);
            ch->step_int = 0;
            ch->step_frac = 0;
            ch->volume = 0;
            return;
        }
        mix_frame(out, static_cast<uint32_t>(static_cast<int32_t>(data[pos_int])), lvol, rvol);
        --left;
    }
    ch->pos_int = static_cast<uint32_t>(pos >> 32);
    ch->pos_frac = static_cast<uint32_t>(pos);
}

// Mixes the first `n` records of `set` as they are, each at its gains for the
// main volume `m`.
template <typename Frames>
void mix_set(mix_channel *set, int32_t n, uint32_t m, Frames out, int frames) {
    for (int32_t c = 0; c < n; ++c) {
        mix_channel *ch = &set[c];
        const uint32_t v = static_cast<uint32_t>(ch->volume);
        const uint32_t p = static_cast<uint32_t>(ch->panning);
        // Unsigned products, truncating division (= >> 7 then / 63).
        const uint32_t lvol = ((255u - p) * m * v) / kGainDivisor;
        const uint32_t rvol = (p * v * m) / kGainDivisor;
        if (ch->length != 0 && v != 0) mix_channel_into(ch, out, frames, lvol, rvol);
    }
}

} // namespace

void sd_c_imixstereo_tos16i(mix_channel *ch, int16_t *out, int frames, uint32_t lvol,
                            uint32_t rvol) {
    mix_channel_into(ch, out, frames, lvol, rvol);
}

void sd_mix_stereo(int16_t *out, int frames) {
    const int32_t n = mix_activechannels;
    if (n <= 0) return;
    for (int32_t c = 0; c < n; ++c) mix_copychannel(&mix_realchannels[c], &mix_channels[c]);
    mix_set(mix_realchannels, n, static_cast<uint32_t>(mix_mainvolume), out, frames);
}

int sd_mix_stereo_wide(int64_t *out, int frames, mix_channel *mixed) {
    const int32_t n = mix_activechannels;
    if (n <= 0) return 0;
    for (int32_t c = 0; c < n; ++c) mix_copychannel(&mix_realchannels[c], &mix_channels[c]);
    int kept = 0;
    if (mixed != nullptr)
        for (int32_t c = 0; c < n; ++c)
            if (mix_realchannels[c].length != 0 && mix_realchannels[c].volume != 0)
                mixed[kept++] = mix_realchannels[c];
    mix_set(mix_realchannels, n, static_cast<uint32_t>(mix_mainvolume), out, frames);
    return kept;
}

void sd_mix_channels_wide(mix_channel *set, int count, int main_volume, int64_t *out, int frames) {
    mix_set(set, count, static_cast<uint32_t>(main_volume), out, frames);
}

void mix_save_state(mix_state *out) {
    std::memcpy(out->channels, mix_channels, sizeof mix_channels);
    std::memcpy(out->realchannels, mix_realchannels, sizeof mix_realchannels);
    out->curchannel = mix_curchannel;
    out->activechannels = mix_activechannels;
    out->mainvolume = mix_mainvolume;
}

void mix_restore_state(const mix_state &in) {
    std::memcpy(mix_channels, in.channels, sizeof mix_channels);
    std::memcpy(mix_realchannels, in.realchannels, sizeof mix_realchannels);
    // The setters' pointer follows the channel number, as mix_selectchannel sets them together.
    mix_curchannel = in.curchannel;
    curchan = &mix_channels[in.curchannel >= 0 && in.curchannel < kMixChannels ? in.curchannel : 0];
    mix_activechannels = in.activechannels;
    mix_mainvolume = in.mainvolume;
}
