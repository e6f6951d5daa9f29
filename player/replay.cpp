#include "player/replay.h"

#include <cstdlib>

#include "player/commands.h"
#include "player/random.h"
#include "player/tuning.h"
#include "sound/driver.h"

int32_t pt_vbtempo = 6;
int32_t pt_vbcount = 5;
int32_t pt_bpmtempo = 125;
int32_t pt_songpos = -1;
int32_t pt_rowcount = 63;
int32_t pt_firstline = 0;
int32_t pt_curpattern = 0;
pt_cell *pt_lineptr = nullptr;
const int16_t *pt_vibratotable = pt_sinetable;
const int16_t *pt_tremolotable = pt_sinetable;

int32_t pt_cursample[kPtMaxChannels];
int32_t pt_curnote[kPtMaxChannels];
int32_t pt_curfine[kPtMaxChannels];
int32_t pt_curperiod[kPtMaxChannels];
int32_t pt_curtarget[kPtMaxChannels];
int32_t pt_curvol[kPtMaxChannels];
int32_t pt_pan[kPtMaxChannels];
int32_t pt_tporta[kPtMaxChannels];
int32_t pt_glissando[kPtMaxChannels];
int32_t pt_vibc[kPtMaxChannels];
int32_t pt_vibs[kPtMaxChannels];
int32_t pt_vibd[kPtMaxChannels];
int32_t pt_trmc[kPtMaxChannels];
int32_t pt_trms[kPtMaxChannels];
int32_t pt_trmd[kPtMaxChannels];
int32_t pt_pattloop[kPtMaxChannels];
int32_t pt_pattloopstart[kPtMaxChannels];
int32_t pt_pattdelay[kPtMaxChannels];

// Pan nibbles, x16 when used: a four-channel module starts at 64, 192, 80, 176.
const uint8_t pt_defaultpan_initial[kPtMaxChannels] = {
    4, 12, 5, 11, 6, 10, 9, 7, 1, 14, 9, 7, 7, 9, 9, 7,
    7, 9,  9, 7,  7, 9,  9, 7, 7, 9,  9, 7, 7, 9, 9, 7,
};
uint8_t pt_defaultpan[kPtMaxChannels] = {
    4, 12, 5, 11, 6, 10, 9, 7, 1, 14, 9, 7, 7, 9, 9, 7,
    7, 9,  9, 7,  7, 9,  9, 7, 7, 9,  9, 7, 7, 9, 9, 7,
};

// One sine cycle, amplitude 255: the first half, then the same values negated.
const int16_t pt_sinetable[kPtWaveLength] = {
    0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,  244,  250,  253,
    255,  253,  250,  244,  235,  224,  212,  197,  180,  161,  141,  120,  97,   74,   49,   24,
    0,    -24,  -49,  -74,  -97,  -120, -141, -161, -180, -197, -212, -224, -235, -244, -250, -253,
    -255, -253, -250, -244, -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24,
};
int16_t pt_ramptable[kPtWaveLength]; // 255 - 8 i, filled by pt_init
// 16 x 0, 16 x 255, 16 x 0, 16 x -256.
const int16_t pt_squaretable[kPtWaveLength] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256,
};
int16_t pt_randtable[kPtWaveLength]; // pt_rand() % 511 - 256, drawn by pt_init
const int16_t *const pt_waveforms[4] = {pt_sinetable, pt_ramptable, pt_squaretable, pt_randtable};

namespace {

constexpr int32_t kStartSpeed = 6;
constexpr int32_t kStartTempo = 125;
constexpr int32_t kLastRow = kPtRows - 1;
constexpr int32_t kPanScale = 16;
constexpr int kRandRange = 511; // pt_rand() % 511 - 256 spreads over -256..254
constexpr int kRandBias = 256;
constexpr int kRampTop = 255;
constexpr int kRampStep = 8;
constexpr int kEffectPortaTone = 3;
constexpr int kEffectPortaToneVolSlide = 5;
constexpr int kEffectSetPanning = 8;
constexpr int kEffectSampleOffset = 9;
constexpr int kEffectSetVolume = 12;
constexpr int kEffectExtended = 14;
constexpr int kExtendedNoteDelay = 13;

// Row advance. The song must be at a valid position here: two cases cannot
// be played as they stand and are settled as follows (in pt_advance_row).
// - Quirk: a position jump to 0 (songpos -1) meeting a pattern-loop jump on
//   one row leaves no wrap to bring songpos back to 0: a negative position is
//   read as position 0. A position at or past the song length (a jump beyond
//   the song meeting a loop jump) continues at the restart position, as at the
//   end. Pinned by SongFlow.JumpToZeroMeetingALoopJumpContinuesAtPositionZero
//   and Replay.SongEndContinuesAtTheRestartPosition.
// - Quirk: a pattern break to a row above 63 (D64..DFF) names a row the
//   pattern does not have: the next position starts at row 0 instead. Pinned
//   by SongFlow.PositionJumpAndPatternBreak ("D70").
void advance_row() {
    pt_advance_row(pt_songpos, pt_rowcount, pt_firstline);
    pt_curpattern = pt_order[pt_songpos];
    pt_lineptr = pt_patterns[pt_curpattern] + pt_rowcount * pt_channels;
}

// One channel on a row's first tick, in this order: the cell's sample (the
// channel's sample, panning and volume, sent to the driver), then its note
// (target period, and unless a tone portamento or a note delay holds it back,
// the period itself and a restart at offset 0), then the first-tick action of
// its command (commands.cpp).
void first_tick(int c, const pt_cell &cell) {
    const int s = cell.sample;
    const int n = cell.note;
    const int e = cell.effect;
    if (s != 0) {
        pt_cursample[c] = s;
        pt_pan[c] = pt_defaultpan[c] * kPanScale;
        pt_curvol[c] = pt_svol[s];
        // Quirk: the order is volume, panning, sample, and a set-volume or
        // set-panning command in the cell sends its own value instead of the
        // sample's. Pinned by Replay.TriggerRulesOnTheFirstTick.
        if (e != kEffectSetVolume) sd_setvolume(pt_curvol[c]);
        if (e != kEffectSetPanning) sd_setpanning(pt_pan[c]);
        sd_setsample(s);
    }
    if (n < kTuningNoNote) {
        // Quirk: the finetune of the channel's current sample, named here or
        // earlier. Pinned by Replay.NotesUseTheFinetuneOfTheChannelsCurrentSample.
        pt_curfine[c] = pt_finetune[pt_cursample[c]];
        pt_curtarget[c] = tuning[pt_curfine[c] * kTuningRowLength + n];
        const bool tone_porta = e == kEffectPortaTone || e == kEffectPortaToneVolSlide;
        const bool note_delay = e == kEffectExtended && (cell.param >> 4) == kExtendedNoteDelay;
        // Quirk: with a note delay the first tick sets only the target and the finetune; the
        // period, the offset and pt_curnote wait for the delay's tick. Pinned by
        // Commands.NoteDelayWithASampleSetsTargetAndFinetuneAtOnce.
        if (note_delay) return;
        if (!tone_porta) {
            pt_curperiod[c] = pt_curtarget[c];
            sd_setamigaperiod(pt_curperiod[c]);
            if (e != kEffectSampleOffset) sd_setoffset(0);
            pt_curnote[c] = n;
        }
    }
    pt_command_first(c, cell);
}

} // namespace

void pt_init() {
    for (int c = 0; c < kPtMaxChannels; ++c) {
        pt_curtarget[c] = 0;
        pt_tporta[c] = 0;
        pt_cursample[c] = 0;
        pt_curvol[c] = 0;
        pt_curnote[c] = 0;
        pt_curperiod[c] = 0;
        pt_curfine[c] = 0;
        pt_trmc[c] = 0;
        pt_trmd[c] = 0;
        pt_trms[c] = 0;
        pt_vibc[c] = 0;
        pt_vibd[c] = 0;
        pt_vibs[c] = 0;
        pt_pattloopstart[c] = 0;
        pt_pattloop[c] = 0;
        pt_pattdelay[c] = 0;
    }
    // Position -1, row 63, one tick before the end of a row: the first
    // pt_play starts position 0, row 0.
    pt_songpos = -1;
    pt_firstline = 0;
    pt_vbtempo = kStartSpeed;
    pt_bpmtempo = kStartTempo;
    pt_vbcount = kStartSpeed - 1;
    pt_curpattern = 0;
    pt_rowcount = kLastRow;
    pt_vibratotable = pt_sinetable;
    pt_tremolotable = pt_sinetable;
    // Quirk: the random waveform comes from the show's generator, never seeded
    // here: one draw per entry in index order, so every pt_init continues the
    // sequence. Pinned by Replay.RandomWaveformContinuesTheGeneratorsSequence.
    for (int i = 0; i < kPtWaveLength; ++i) {
        pt_randtable[i] = static_cast<int16_t>(pt_rand() % kRandRange - kRandBias);
        pt_ramptable[i] = static_cast<int16_t>(kRampTop - kRampStep * i);
    }
}

void pt_play() {
    if (pt_vbtempo != 0) {
        ++pt_vbcount;
        if (pt_vbcount >= pt_vbtempo) {
            pt_vbcount = 0;
            // Quirk: a pattern delay swallows whole row starts: no cell is read
            // and no driver call is made on such a tick. Pinned by
            // Replay.PatternDelaySwallowsRowStarts and Replay.LargestPatternDelayOfOneRowWins.
            bool delayed = false;
            for (int32_t &d : pt_pattdelay) {
                if (d > 0) {
                    --d;
                    delayed = true;
                }
            }
            if (delayed) return;
            advance_row();
        }
    }
    // Quirk: at speed 0 the counter stands still at 0 and every call replays
    // the row as a first tick. Pinned by
    // Replay.SpeedZeroReplaysTheRowAsAFirstTickOnEveryCall.
    for (int c = 0; c < pt_channels; ++c) {
        const pt_cell &cell = pt_lineptr[c];
        sd_selectchannel(c);
        if (pt_vbcount == 0)
            first_tick(c, cell);
        else
            pt_command_later(c, cell);
    }
}
