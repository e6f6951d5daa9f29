// Sample triggers and sync conditions: a per-sample count of ticks since the
// sample was last struck, and a test whether the player's current row and tick
// match a set of ranges.
#pragma once

#include <cstdint>

constexpr int kTrigSamples = 32;       // counters for sample numbers 0..31
constexpr int32_t kTrigNever = 999999; // counter value at program start

// A value matches when hi is negative (every value) or lo <= value <= hi.
struct value_range {
    int32_t lo;
    int32_t hi;
};

struct sync_condition {
    value_range channel;       // channel index
    value_range sample;        // pt_cursample of the channel
    value_range extra;         // not consulted
    value_range effect;        // effect number of the channel's cell
    value_range param;         // parameter of the channel's cell
    value_range songpos;       // pt_songpos
    uint32_t row_modulus;      // 0 means no modulus: the row itself is compared
    value_range row_remainder; // pt_rowcount modulo row_modulus
    value_range tick;          // pt_vbcount
};

// Ticks since each sample was last struck (0 on the striking tick). Counter 0
// counts notes whose cell names no sample.
extern int32_t aikaa_siita_kun_viimeksi_tavattu[kTrigSamples];

// Called right after every tick of the player.
void update_sample_trig_times();
int inrange(int32_t value, const value_range &range);
// 1 when some channel of the current row and tick meets every range, else 0.
int ehto_toteutuu(const sync_condition &condition);

// Counters back to their program-start value. Tests.
void sample_trig_times_reset();

// The counters, for jumps and checkpoints (demo/snapshot.h).
struct sample_trig_state {
    int32_t ticks_since[kTrigSamples];
};
void sample_trig_save(sample_trig_state *out);
void sample_trig_restore(const sample_trig_state &in);
