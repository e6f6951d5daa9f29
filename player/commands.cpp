#include "player/commands.h"

#include "player/replay.h"
#include "player/tuning.h"
#include "sound/driver.h"

namespace {

constexpr int32_t kMinPeriod = kTuningMinPeriod; // slide limits: the table's extremes
constexpr int32_t kMaxPeriod = kTuningMaxPeriod;
constexpr int32_t kMaxVolume = 64;
constexpr int32_t kLastRow = kPtRows - 1;
constexpr int32_t kWaveMask = kPtWaveLength - 1;
constexpr int32_t kWaveDivisor = 127; // vibrato/tremolo: table x depth / 127, truncated
constexpr int32_t kMaxSpeed = 31;     // Fxx: up to 31 sets the speed, above sets the tempo
constexpr int32_t kSampleOffsetUnit = 256;
constexpr int32_t kPanScale = 16;

// Command codes: effect << 8, and for effect E also the parameter's high nibble.
enum : int32_t {
    kArpeggio = 0x000,
    kPortaUp = 0x100,
    kPortaDown = 0x200,
    kTonePorta = 0x300,
    kVibrato = 0x400,
    kTonePortaVolSlide = 0x500,
    kVibratoVolSlide = 0x600,
    kTremolo = 0x700,
    kSetPanning = 0x800,
    kSampleOffset = 0x900,
    kVolSlide = 0xA00,
    kPositionJump = 0xB00,
    kSetVolume = 0xC00,
    kPatternBreak = 0xD00,
    kFinePortaUp = 0xE10,
    kFinePortaDown = 0xE20,
    kGlissando = 0xE30,
    kVibratoWave = 0xE40,
    kSetFinetune = 0xE50,
    kPatternLoop = 0xE60,
    kTremoloWave = 0xE70,
    kSetDefaultPan = 0xE80,
    kRetrigger = 0xE90,
    kFineVolUp = 0xEA0,
    kFineVolDown = 0xEB0,
    kNoteCut = 0xEC0,
    kNoteDelay = 0xED0,
    kPatternDelay = 0xEE0,
    kSetSpeed = 0xF00,
};

constexpr int kEffectExtended = 14;

int32_t period_of(int c, int note) {
    return tuning[pt_curfine[c] * kTuningRowLength + note];
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Tone portamento: move pt_curperiod toward the target by pt_tporta without
// passing it, and send it. Quirk: with glissando on, the period sent is
// rounded to a note of the channel's row while pt_curperiod keeps the exact
// value. Pinned by Commands.ToneSpeedIsRememberedAndGlissandoRoundsToNotes and
// Commands.GlissandoSendsTheUnroundedPeriodThroughCurperiod.
void tone_porta_slide(int c, bool with_glissando) {
    int32_t &period = pt_curperiod[c];
    const int32_t target = pt_curtarget[c];
    if (period < target) {
        period += pt_tporta[c];
        if (period > target) period = target;
    } else if (period > target) {
        period -= pt_tporta[c];
        if (period < target) period = target;
    }
    if (with_glissando && pt_glissando[c] != 0) {
        // The smallest entry not below the period: scan up from the highest
        // note; entry 0 when even the lowest note is below it.
        int32_t send = tuning[pt_curfine[c] * kTuningRowLength];
        for (int i = kTuningNoNote; i >= 0; --i) {
            if (period_of(c, i) >= period) {
                send = period_of(c, i);
                break;
            }
        }
        sd_setamigaperiod(send);
    } else {
        sd_setamigaperiod(period);
    }
}

// Vibrato: period plus table x depth / 127 (at most 30 either way, no limit);
// pt_curperiod unchanged. Quirk: the wave position runs on from row to row
// and across new notes. Pinned by Commands.VibratoAndItsSharedWaveform and
// Commands.VibratoWaveRunsOnAcrossANewNote.
void vibrato_step(int c) {
    const int32_t offset = pt_vibratotable[pt_vibc[c]] * pt_vibd[c] / kWaveDivisor;
    sd_setamigaperiod(pt_curperiod[c] + offset);
    pt_vibc[c] = (pt_vibc[c] + pt_vibs[c]) & kWaveMask;
}

void tremolo_step(int c) {
    const int32_t value = pt_curvol[c] + pt_tremolotable[pt_trmc[c]] * pt_trmd[c] / kWaveDivisor;
    pt_trmc[c] = (pt_trmc[c] + pt_trms[c]) & kWaveMask;
    sd_setvolume(clamp(value, 0, kMaxVolume));
}

// Axy: limited to 0..64. Quirk: x up (y ignored) when x is not 0, else y
// down. Pinned by Commands.VolumeCommands ("A15 raises by x").
void volume_slide(int c, int param) {
    if (param > 15)
        pt_curvol[c] += param >> 4;
    else
        pt_curvol[c] -= param & 0x0F;
    pt_curvol[c] = clamp(pt_curvol[c], 0, kMaxVolume);
    sd_setvolume(pt_curvol[c]);
}

// The retrigger and the delayed note: restart the note from the sample's start.
void restart_note(int c, int note) {
    pt_curperiod[c] = period_of(c, note);
    sd_setvolume(pt_curvol[c]);
    sd_setamigaperiod(pt_curperiod[c]);
    sd_setoffset(0);
}

// Quirk: ECx and EDx fire on tick x, or on the row's last tick when x is not
// below the speed (so a too-late cut or delay still happens within the row).
// Pinned by Commands.NoteCutDelayAndRetrigger.
bool tick_reached(int x) {
    return pt_vbcount == x || (pt_vbcount == pt_vbtempo - 1 && x >= pt_vbtempo);
}

void pattern_loop(int c, int x) {
    if (x == 0) {
        pt_pattloopstart[c] = pt_rowcount;
        return;
    }
    if (pt_pattloop[c] == 0) {
        pt_pattloop[c] = x;
    } else {
        --pt_pattloop[c];
        if (pt_pattloop[c] == 0) return; // done: play on after this row
    }
    pt_rowcount = pt_pattloopstart[c] - 1; // the next row advance lands on the start
}

// The first tick of the extended commands (effect E, told apart by the
// parameter's high nibble); `x` is the low nibble. Inlined into
// pt_command_first, which sends every effect E here before its own switch.
[[gnu::always_inline]] inline void extended_first(int c, int32_t code, int x) {
    switch (code) {
    case kFinePortaUp: // Quirk: always one step, whatever x is. Commands.PeriodSlides ("E10").
        if (pt_curperiod[c] > kMinPeriod) sd_setamigaperiod(--pt_curperiod[c]);
        break;
    case kFinePortaDown:
        if (pt_curperiod[c] < kMaxPeriod) sd_setamigaperiod(++pt_curperiod[c]);
        break;
    case kGlissando:
        pt_glissando[c] = x;
        break;
    case kVibratoWave:
        // Quirk: the table pointer is shared by all channels; only this
        // channel's position restarts, and only for x 0..3. Pinned by
        // Commands.WaveformCommandsSwitchForAllChannelsButResetOnlyTheirOwn.
        if (x <= 3) pt_vibc[c] = 0;
        pt_vibratotable = pt_waveforms[x & 3];
        break;
    case kSetFinetune:
        pt_curfine[c] = x;
        break;
    case kPatternLoop:
        pattern_loop(c, x);
        break;
    case kTremoloWave:
        if (x <= 3) pt_trmc[c] = 0;
        pt_tremolotable = pt_waveforms[x & 3];
        break;
    case kSetDefaultPan:
        // Quirk: stays for every later sample trigger of the channel (for the
        // rest of the run); pt_pan itself is unchanged. Pinned by
        // Commands.PanningCommands.
        pt_defaultpan[c] = static_cast<uint8_t>(x);
        sd_setpanning(x * kPanScale);
        break;
    case kFineVolUp:
        if (pt_curvol[c] <= kMaxVolume - 1) sd_setvolume(++pt_curvol[c]);
        break;
    case kFineVolDown:
        if (pt_curvol[c] > 0) sd_setvolume(--pt_curvol[c]);
        break;
    case kPatternDelay:
        pt_pattdelay[c] = x;
        break;
    default: // E0x E9x ECx EDx EFx: later ticks only
        break;
    }
}

// The later ticks of the extended commands; `note` is the row's note, `x` the
// parameter's low nibble.
[[gnu::always_inline]] inline void extended_later(int c, int32_t code, int note, int x) {
    switch (code) {
    case kRetrigger:
        if (x != 0 && note < kTuningNoNote && pt_vbcount % x == 0) restart_note(c, note);
        break;
    case kNoteCut:
        // Quirk: only the driver's volume; pt_curvol keeps the old value.
        // Pinned by Commands.NoteCutDelayAndRetrigger.
        if (tick_reached(x)) sd_setvolume(0);
        break;
    case kNoteDelay:
        if (note < kTuningNoNote && tick_reached(x)) {
            pt_curnote[c] = note;
            restart_note(c, note);
        }
        break;
    default:
        break;
    }
}

} // namespace

int32_t pt_command_code(const pt_cell &cell) {
    int32_t code = cell.effect << 8;
    if (cell.effect == kEffectExtended) code += cell.param & 0xF0;
    return code;
}

void pt_command_first(int c, const pt_cell &cell) {
    const int p = cell.param;
    if (cell.effect == kEffectExtended) {
        extended_first(c, pt_command_code(cell), p & 0x0F);
        return;
    }
    switch (cell.effect << 8) {
    case kArpeggio:
        if (p != 0) sd_setamigaperiod(period_of(c, pt_curnote[c]));
        break;
    case kSetPanning:
        pt_pan[c] = p;
        sd_setpanning(p);
        break;
    case kSampleOffset:
        sd_setoffset(static_cast<uint32_t>(p * kSampleOffsetUnit));
        break;
    case kPositionJump:
        // Takes effect at the next row advance, which adds 1 to the position.
        pt_rowcount = kLastRow;
        pt_songpos = p - 1;
        break;
    case kSetVolume:
        // Quirk: stored and sent as given, up to 255: no limit here. Pinned by
        // Commands.VolumeCommands ("C50") and
        // Commands.SetVolumeAbove64ThenSlideComesBackInRange.
        pt_curvol[c] = p;
        sd_setvolume(p);
        break;
    case kPatternBreak:
        // Quirk: both nibbles taken as they are, so D1A goes to row 20 (10 x 1
        // + 10). Pinned by SongFlow.PositionJumpAndPatternBreak.
        pt_rowcount = kLastRow;
        pt_firstline = 10 * (p >> 4) + (p & 0x0F);
        break;
    case kSetSpeed:
        // F00 included: speed 0 holds the row.
        if (p <= kMaxSpeed)
            pt_vbtempo = p;
        else
            pt_bpmtempo = p;
        break;
    default: // 1xx 2xx 3xx 4xy 5xy 6xy 7xy Axy: later ticks only
        break;
    }
}

void pt_command_later(int c, const pt_cell &cell) {
    const int p = cell.param;
    const int hi = p >> 4;
    const int lo = p & 0x0F;
    const int32_t code = pt_command_code(cell);
    switch (code) {
    case kArpeggio:
        if (p != 0) {
            // Quirk: the row has 85 entries; a note plus offset beyond it is
            // held at the last entry (84, a repeat of the highest note). Pinned
            // by Commands.Arpeggio.
            int note = pt_curnote[c];
            const int tick = pt_vbcount % 3;
            if (tick == 1) note += hi;
            if (tick == 2) note += lo;
            if (note > kTuningNoNote) note = kTuningNoNote;
            sd_setamigaperiod(period_of(c, note));
        }
        break;
    case kPortaUp:
        pt_curperiod[c] = pt_curperiod[c] - p < kMinPeriod ? kMinPeriod : pt_curperiod[c] - p;
        sd_setamigaperiod(pt_curperiod[c]);
        break;
    case kPortaDown:
        pt_curperiod[c] = pt_curperiod[c] + p > kMaxPeriod ? kMaxPeriod : pt_curperiod[c] + p;
        sd_setamigaperiod(pt_curperiod[c]);
        break;
    case kTonePorta:
        if (p != 0) pt_tporta[c] = p;
        tone_porta_slide(c, true);
        break;
    case kVibrato:
        if (lo != 0) pt_vibd[c] = lo;
        if (hi != 0) pt_vibs[c] = hi;
        vibrato_step(c);
        break;
    case kTonePortaVolSlide:
        tone_porta_slide(c, false);
        volume_slide(c, p);
        break;
    case kVibratoVolSlide:
        vibrato_step(c);
        volume_slide(c, p);
        break;
    case kTremolo:
        if (lo != 0) pt_trmd[c] = 2 * lo;
        if (hi != 0) pt_trms[c] = hi;
        tremolo_step(c);
        break;
    case kVolSlide:
        volume_slide(c, p);
        break;
    default:
        extended_later(c, code, cell.note, lo);
        break;
    }
}
