// Software mixer: sample registry, two sets of channel records, the setters
// the driver table points at, the pitch rule, and the stereo mixing pass.
//
// The player writes `mix_channels` through the setters; every mixing pass
// first copies that set into `mix_realchannels` (keeping the running position
// and step unless the player set a new offset or period) and then mixes the
// copy straight into the 16-bit stereo device buffer. No interpolation, no
// clipping: sums wrap at 16 bits.
#pragma once

#include <cstdint>

constexpr int kMixChannels = 32;       // channel records per set
constexpr int kMixSamples = 32;        // sample registry entries (1..31 used)
constexpr int kMixBuses = 8;           // buses: initialised and wired, not used for sound
constexpr int kMixDefaultRate = 44100; // output frames per second; the sync engine's clock

struct mix_bus;

// One channel. Play position and step are 32.32 fixed point byte indexes:
// pos_int.pos_frac and step_int.step_frac (only the top 24 bits of step_frac
// carry information, the low 8 are always 0).
struct mix_channel {
    const int8_t *data; // sample bytes; null until a sample is set
    int32_t sample;     // sample number last given by mix_setsample
    int32_t volume;     // 0..64 in normal use; zeroed by the mixer when a one-shot ends
    uint32_t pos_frac;
    uint32_t pos_int;
    uint32_t step_frac;
    uint32_t step_int;
    uint32_t loop_start;    // bytes
    uint32_t loop_end;      // loop start + loop length, bytes
    int32_t loop_on;        // non-zero: the sample loops
    uint32_t length;        // bytes
    int32_t panning;        // 0 full left .. 255 full right
    int32_t period_changed; // set by mix_setamigaperiod, cleared by mix_copychannel
    int32_t offset_changed; // set by mix_setoffset, cleared by mix_copychannel
};

struct mix_sample {
    const int8_t *data;
    int32_t length;
    int32_t loop_start;
    int32_t loop_end;
    int32_t loop_on;
    mix_bus *bus;
};

struct mix_bus_input {
    mix_bus *bus;
    int32_t level;
};

struct mix_bus {
    int32_t *buffer; // frames x channels values, interleaved
    int32_t frames;
    int32_t channels;
    mix_bus_input inputs[2];
    void *effects[2];
};

extern mix_sample mix_samples[kMixSamples];
extern mix_channel mix_channels[kMixChannels];     // the player's set
extern mix_channel mix_realchannels[kMixChannels]; // the mixing set
extern int32_t mix_curchannel;
extern int32_t mix_activechannels; // 4 before any call
extern int32_t mix_mainvolume;     // 63 before any call, at most 252
extern int32_t sd_mix_rate;        // 44100 before any call
extern mix_bus mix_buses[kMixBuses];

// Setters (act on the channel chosen by mix_selectchannel; no argument checks).
int mix_getsample(int number, const int8_t *data, int length, int loop_start, int loop_end,
                  int loop_on);
void mix_selectchannel(int channel);
void mix_setsample(int number);
void mix_setvolume(int volume);
void mix_setpanning(int panning);
void mix_setoffset(uint32_t offset);
void mix_setmainvolume(int volume);
void mix_setactivechannels(int count);
void mix_setamigaperiod(int period);

// Fills the nine channel and mixer entries of the sd_ driver table.
void sd_mix_setfunctions();
// Output rate, buses, and a reset of every channel and sample record.
void sd_mix_init(int rate, int buffer_frames);

// 32.32 position advance: integer += step integer, fraction += step fraction
// (mod 2^32), plus one more when the fraction wrapped.
void long_addition(uint32_t *integer, uint32_t *fraction, const uint32_t *step_integer,
                   const uint32_t *step_fraction);

// Brings the mixing record up to date from the player's record.
void mix_copychannel(mix_channel *mixing, mix_channel *player);
// Mixes `frames` frames of all active channels into `out` (interleaved
// left/right int16), adding to what is there. `out` may be null: the
// channels then advance and nothing is written.
void sd_mix_stereo(int16_t *out, int frames);
// Adds one channel into `out` with the given gains.
void sd_c_imixstereo_tos16i(mix_channel *channel, int16_t *out, int frames, uint32_t lvol,
                            uint32_t rvol);

// The same mix for offline tools, with the true sums kept. A frame is one
// 64-bit value, the left sum plus the right sum times 2^32: a buffer of
// silence is zeros, and one multiply adds a sample's part to both. The sums
// stay far inside 31 bits (32 channels at the largest gain the player can ask
// for, 2032, make 8.3 million), so the value is exact and comes apart again:
// the low half is the left sum, and the high half the right one less the
// borrow of a negative left. Taken modulo 2^16 each sum is the value
// sd_mix_stereo writes into silence.
inline int32_t mix_wide_left(int64_t frame) {
    return static_cast<int32_t>(static_cast<uint32_t>(frame));
}
inline int32_t mix_wide_right(int64_t frame) {
    const uint64_t bits = static_cast<uint64_t>(frame);
    return static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) +
                                (static_cast<uint32_t>(bits) >> 31));
}
// A channel's gains as one factor: a sample byte times it adds to both halves.
inline int64_t mix_wide_gains(uint32_t lvol, uint32_t rvol) {
    return static_cast<int64_t>(lvol) + (static_cast<int64_t>(rvol) << 32);
}
// Mixes like sd_mix_stereo into such frames (`out` may be null: the channels
// only advance). When `mixed` is not null it receives the records of the
// channels that are mixed (those with a sample and a volume) as they were
// before they advanced, at most mix_activechannels of them; returns how many.
int sd_mix_stereo_wide(int64_t *out, int frames, mix_channel *mixed = nullptr);
// Adds `frames` frames of the first `count` records of `set` into such frames
// at the gains of the main volume `main_volume`, as sd_mix_stereo mixes its
// records; the records advance. Mixes again what sd_mix_stereo_wide handed out.
void sd_mix_channels_wide(mix_channel *set, int count, int main_volume, int64_t *out, int frames);

// Buses.
void mix_bus_init(mix_bus *bus, int frames, int channels);
void mix_bus_add_input(mix_bus *bus, mix_bus *input, int level);
void mix_bus_add_effect(mix_bus *bus, void *effect);
void mix_bus_clear(mix_bus *bus);

// What of the mixer changes while the music plays: both channel sets, the channel the setters
// act on, the channels mixed and the main volume. The sample registry is filled when the module
// loads and the rate when the mixer opens; neither changes afterwards, so they are not in it.
// Jumps and checkpoints copy it (demo/snapshot.h).
struct mix_state {
    mix_channel channels[kMixChannels];
    mix_channel realchannels[kMixChannels];
    int32_t curchannel;
    int32_t activechannels;
    int32_t mainvolume;
};
void mix_save_state(mix_state *out);
void mix_restore_state(const mix_state &in);
