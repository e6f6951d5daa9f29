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

// Effect bits (kOsatEffectBits); bits 0-3 name the clip.
constexpr int32_t kEffectTunnel = 0x10;
constexpr int32_t kEffectNoClip = 0x20;
// Trigger flags (kOsatTriggers).
constexpr int32_t kTrigReverse = 1;
constexpr int32_t kTrigRestartClip = 2;
constexpr int32_t kTrigClearFeedback = 4;
constexpr int32_t kTrigFilm = 8;
constexpr int32_t kTrigBlox = 0x10;
// Filter bits (kOsatFilterBits).
constexpr int32_t kFilterFilmStrip = 1;
constexpr int32_t kFilterFeedback = 2;
constexpr int32_t kFilterBlocks = 8;
constexpr int32_t kFilterBlur = 16;

extern const int32_t osat[kOsatRows][kOsatColumns];
extern const int32_t tekstit[kTekstitRows][kTekstitColumns];

// Highest row index whose key is at most the position; every row is visited and the last
// match wins (the keys are not assumed to increase). -1 when no row matches.
int timeline_lookup(const int32_t *table, int rows, int columns, int32_t position);
int osat_row(int32_t position);
int tekstit_row(int32_t position);

// One osat row, decoded.
struct osat_part {
    int clip;             // index into videot: bits 0-3 of the effect bits, modulo nvid
    int32_t tunnel;       // kEffectTunnel when the tunnel is drawn, else 0
    bool draw_video;      // kEffectNoClip clear
    int32_t video_speed;  // hundredths
    int32_t triggers;     // kTrig... flags
    int32_t filter_bits;  // kFilter... bits
    int32_t speed_factor; // hundredths
};
osat_part osat_decode(int part_row);

// The start-of-part action a new part runs: of kTrigBlox, kTrigFilm, kTrigClearFeedback and
// kTrigRestartClip only the first present acts (returned), 0 when none is. kTrigReverse acts on
// its own, independently of this one.
int32_t osat_start_action(int32_t triggers);
