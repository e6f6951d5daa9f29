// The show's choreography: two tables keyed by the music position (songpos * 100 + row).
#pragma once

#include <cstdint>

constexpr int kOsatRows = 77;
constexpr int kOsatColumns = 6;
constexpr int kTekstitRows = 41;
constexpr int kTekstitColumns = 4;

// osat columns.
constexpr int kOsatKey = 0;
constexpr int kOsatEffectBits = 1; // bits 0-3 clip, 0x10 tunnel, 0x20 no clip
constexpr int kOsatVideoSpeed = 2; // hundredths
constexpr int kOsatTriggers = 3;   // 1 reverse, 2 restart clip, 4 clear feedback, 8 film, 0x10 blox
constexpr int kOsatFilterBits = 4; // 1 film strip, 2 feedback, 8 blocks, 16 blur
constexpr int kOsatSpeedFactor = 5; // hundredths

// tekstit columns.
constexpr int kTekstitKey = 0;
constexpr int kTekstitIndex = 1; // strip 0..10, kNoText for none
constexpr int kTekstitX = 2;
constexpr int kTekstitY = 3;
constexpr int32_t kNoText = 255;

extern const int32_t osat[kOsatRows][kOsatColumns];
extern const int32_t tekstit[kTekstitRows][kTekstitColumns];

// Highest row index whose key is at most the position; every row is visited and the last
// match wins (the keys are not assumed to increase). -1 when no row matches.
int timeline_lookup(const int32_t *table, int rows, int columns, int32_t position);
int osat_row(int32_t position);
int tekstit_row(int32_t position);
