// Amiga period table: 16 finetune rows of 85 periods. Row = finetune nibble
// (0..7 = +0..+7, 8..15 = -8..-1 eighths of a semitone); index 0..83 = seven
// octaves with strictly falling periods; index 84 repeats index 83.
// Lookup: tuning[row * kTuningRowLength + index].
#pragma once

#include <cstdint>

constexpr int kTuningRows = 16;
constexpr int kTuningRowLength = 85;
constexpr int kTuningNoNote = 84;      // note index meaning "no note"
constexpr int kTuningMinPeriod = 27;   // smallest entry of the table
constexpr int kTuningMaxPeriod = 3628; // largest entry (row 8, index 0)

extern const uint16_t tuning[kTuningRows * kTuningRowLength];
