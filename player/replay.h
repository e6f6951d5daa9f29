// Replay engine: plays the loaded module one tick per pt_play call, sending
// channel changes through the sd_ driver table.
#pragma once

#include <cstdint>

#include "player/loader.h"

constexpr int kPtWaveLength = 64;

void pt_init();
void pt_play();

// Song-wide state.
extern int32_t pt_vbtempo;  // speed, ticks per row; 0 holds the row
extern int32_t pt_vbcount;  // tick within the row, 0 = first tick
extern int32_t pt_bpmtempo; // tempo in beats per minute
extern int32_t pt_songpos;
extern int32_t pt_rowcount;
extern int32_t pt_firstline;
extern int32_t pt_curpattern;
extern pt_cell *pt_lineptr; // first cell of the row the last call processed
extern const int16_t *pt_vibratotable;
extern const int16_t *pt_tremolotable;

// Per-channel state.
extern int32_t pt_cursample[kPtMaxChannels];
extern int32_t pt_curnote[kPtMaxChannels];
extern int32_t pt_curfine[kPtMaxChannels];
extern int32_t pt_curperiod[kPtMaxChannels];
extern int32_t pt_curtarget[kPtMaxChannels];
extern int32_t pt_curvol[kPtMaxChannels];
extern int32_t pt_pan[kPtMaxChannels];
extern int32_t pt_tporta[kPtMaxChannels];
extern int32_t pt_glissando[kPtMaxChannels];
extern int32_t pt_vibc[kPtMaxChannels];
extern int32_t pt_vibs[kPtMaxChannels];
extern int32_t pt_vibd[kPtMaxChannels];
extern int32_t pt_trmc[kPtMaxChannels];
extern int32_t pt_trms[kPtMaxChannels];
extern int32_t pt_trmd[kPtMaxChannels];
extern int32_t pt_pattloop[kPtMaxChannels];
extern int32_t pt_pattloopstart[kPtMaxChannels];
extern int32_t pt_pattdelay[kPtMaxChannels];
// Pan nibble per channel (x16 when used); E8x changes it for the rest of the run.
extern uint8_t pt_defaultpan[kPtMaxChannels];
extern const uint8_t pt_defaultpan_initial[kPtMaxChannels];

// Waveforms for vibrato and tremolo: sine, ramp, square, random.
extern const int16_t pt_sinetable[kPtWaveLength];
extern int16_t pt_ramptable[kPtWaveLength];
extern const int16_t pt_squaretable[kPtWaveLength];
extern int16_t pt_randtable[kPtWaveLength];
extern const int16_t *const pt_waveforms[4];

// The row advance: moves (songpos, row) to the next row of the same position, or, past the
// last row, to row firstline (set by a pattern break, then cleared) of the next position, after
// the last position to the restart position. A negative position reads as 0, a position at or
// past the song length as the restart position, and a break row above the last starts the next
// position at row 0 (advance_row in player/replay.cpp says why). Returns whether the advance
// left the position. The player applies it to its own state; the module renderer to a copy, to
// know in advance where the player will go.
inline bool pt_advance_row(int32_t &songpos, int32_t &row, int32_t &firstline) {
    constexpr int32_t kLastRow = kPtRows - 1;
    const bool new_position = ++row > kLastRow;
    if (new_position) {
        row = firstline > kLastRow ? 0 : firstline;
        firstline = 0;
        ++songpos;
        if (static_cast<uint32_t>(songpos) >= pt_songlen) songpos = pt_repstart;
    }
    if (songpos < 0)
        songpos = 0;
    else if (songpos >= pt_songlen)
        songpos = pt_repstart;
    return new_position;
}

// Everything the player changes while it plays: the song-wide values, the tables the vibrato
// and tremolo read, the row pointer and every channel's values. The module, the waveforms
// (drawn once by pt_init) and the loader's tables do not change while it plays. Jumps and
// checkpoints copy it (demo/snapshot.h).
struct pt_state {
    int32_t vbtempo, vbcount, bpmtempo, songpos, rowcount, firstline, curpattern;
    pt_cell *lineptr;
    const int16_t *vibratotable, *tremolotable;
    int32_t cursample[kPtMaxChannels];
    int32_t curnote[kPtMaxChannels];
    int32_t curfine[kPtMaxChannels];
    int32_t curperiod[kPtMaxChannels];
    int32_t curtarget[kPtMaxChannels];
    int32_t curvol[kPtMaxChannels];
    int32_t pan[kPtMaxChannels];
    int32_t tporta[kPtMaxChannels];
    int32_t glissando[kPtMaxChannels];
    int32_t vibc[kPtMaxChannels];
    int32_t vibs[kPtMaxChannels];
    int32_t vibd[kPtMaxChannels];
    int32_t trmc[kPtMaxChannels];
    int32_t trms[kPtMaxChannels];
    int32_t trmd[kPtMaxChannels];
    int32_t pattloop[kPtMaxChannels];
    int32_t pattloopstart[kPtMaxChannels];
    int32_t pattdelay[kPtMaxChannels];
    uint8_t defaultpan[kPtMaxChannels];
};
void pt_save_state(pt_state *out);
void pt_restore_state(const pt_state &in);
