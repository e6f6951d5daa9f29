// Module loader: reads a 4..32 channel tracker module image, converts its
// patterns in place into pt_cell form and registers its samples with the
// sound driver table (sd_getsample, sd_setactivechannels).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPtMaxChannels = 32;
constexpr int kPtPositions = 128;
constexpr int kPtPatterns = 128;
constexpr int kPtSamples = 32; // index 0 unused, samples 1..31
constexpr int kPtRows = 64;
constexpr int kPtHeaderSize =
    1084; // title, 31 sample headers, song length, restart, order, signature

// A converted pattern cell, 4 bytes in place of the raw cell.
struct pt_cell {
    uint8_t sample; // 0 = none, 1..31
    uint8_t note;   // index into a tuning row, 0..83; 84 = no note
    uint8_t effect; // 0..15
    uint8_t param;
};
static_assert(sizeof(pt_cell) == 4, "pt_cell must overlay a raw 4-byte cell");

extern uint8_t pt_songlen;
extern int32_t pt_repstart;
extern uint8_t pt_order[kPtPositions];
extern char pt_modid[5];
extern int32_t pt_channels; // 0 after a failed load
extern uint8_t pt_lastpattern;
extern pt_cell *pt_patterns[kPtPatterns];
extern int32_t pt_slen[kPtSamples];  // bytes
extern int32_t pt_svol[kPtSamples];  // 0..64
extern int32_t pt_loops[kPtSamples]; // repeat start, bytes
extern int32_t pt_loope[kPtSamples]; // repeat LENGTH, bytes
extern uint8_t pt_finetune[kPtSamples];
extern const char *pt_errorstr;
// Sample bytes the last pt_takemod_sized call had to supply as silence
// because the file ended before them.
extern size_t pt_missing_bytes;

// Loads a module image in place (patterns are rewritten, so the image must be
// writable and is loaded only once). The byte after the last sample must be
// readable (a loop ending at the sample's end reads it). 1 on success; 0 with
// pt_errorstr set when the signature is unknown or the header names positions
// or patterns beyond the tables.
int pt_takemod(unsigned char *image);

// Loads a module file of `size` bytes. Never reads outside them: keeps its own
// copy (plus one zero byte after the last sample, and zeros up to the furthest
// loop end a header names, since the mixer reads up to it); sample bytes the
// file lacks load as silence (counted in pt_missing_bytes). Refuses with a
// clear pt_errorstr and result 0: unknown signature, song length 0 or above
// 128, an order entry above 127, a file shorter than its header and patterns.
// The copy lives until the next call, which replaces it: load again only
// while nothing plays.
int pt_takemod_sized(const unsigned char *bytes, size_t size);

// Converts one raw pattern (pt_channels x 64 cells) in place.
void pt_convertpattern(unsigned char *pattern);
