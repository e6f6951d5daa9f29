#include "sync/triggers.h"

#include "player/replay.h"
#include "player/tuning.h"

int32_t aikaa_siita_kun_viimeksi_tavattu[kTrigSamples] = {
    kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever,
    kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever,
    kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever,
    kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever, kTrigNever};

namespace {

constexpr int kEffectTonePorta = 3;
constexpr int kEffectTonePortaVolSlide = 5;

} // namespace

void sample_trig_times_reset() {
    for (int32_t &counter : aikaa_siita_kun_viimeksi_tavattu) counter = kTrigNever;
}

void update_sample_trig_times() {
    // pt_vbcount 0: the tick just played started a row and pt_lineptr names it.
    if (pt_vbcount == 0 && pt_lineptr != nullptr) {
        for (int c = 0; c < pt_channels; ++c) {
            const pt_cell &cell = pt_lineptr[c];
            // Tone portamento slides towards the note instead of striking it.
            const int effect = cell.effect & 15;
            if (cell.note < kTuningNoNote && effect != kEffectTonePorta &&
                effect != kEffectTonePortaVolSlide && cell.sample < kTrigSamples)
                aikaa_siita_kun_viimeksi_tavattu[cell.sample] = -1; // reads 0 after the +1 below
            // A sample number above 31 (only in a malformed module) has no counter.
        }
    }
    for (int32_t &counter : aikaa_siita_kun_viimeksi_tavattu) ++counter;
}

int inrange(int32_t value, const value_range &range) {
    return (range.hi < 0 || (range.lo <= value && value <= range.hi)) ? 1 : 0;
}

int ehto_toteutuu(const sync_condition &condition) {
    if (pt_channels <= 0 || pt_lineptr == nullptr) return 0;
    // A modulus of 0 has no remainder; the row itself is compared then.
    const uint32_t row = static_cast<uint32_t>(pt_rowcount);
    const uint32_t remainder = condition.row_modulus != 0 ? row % condition.row_modulus : row;
    for (int c = 0; c < pt_channels; ++c) {
        const pt_cell &cell = pt_lineptr[c];
        if (inrange(c, condition.channel) && inrange(pt_cursample[c], condition.sample) &&
            inrange(cell.effect & 15, condition.effect) && inrange(cell.param, condition.param) &&
            inrange(pt_songpos, condition.songpos) &&
            inrange(static_cast<int32_t>(remainder), condition.row_remainder) &&
            inrange(pt_vbcount, condition.tick))
            return 1;
    }
    return 0;
}

void sample_trig_save(sample_trig_state *out) {
    for (int i = 0; i < kTrigSamples; ++i)
        out->ticks_since[i] = aikaa_siita_kun_viimeksi_tavattu[i];
}

void sample_trig_restore(const sample_trig_state &in) {
    for (int i = 0; i < kTrigSamples; ++i) aikaa_siita_kun_viimeksi_tavattu[i] = in.ticks_since[i];
}
