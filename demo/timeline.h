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

// Clips by name (bits 0-3 of kOsatEffectBits): clip n is the n-th NITRATE_CLIP line of
// data/assets.def, whose file is clipN_<name>.raw; timeline_clip_name reads the same names there.
constexpr int32_t kClipCountdown = 0;
constexpr int32_t kClipDancer = 1;
constexpr int32_t kClipMatch = 2;
constexpr int32_t kClipReel = 3;
constexpr int32_t kClipNut = 4;
constexpr int32_t kClipWalker = 5;
constexpr int32_t kClipFace = 6;
constexpr int32_t kClipHands = 7;
constexpr int32_t kClipPour = 8;
constexpr int32_t kClipFinger = 9;

// Text strips by their words (kTekstitIndex; the words are text_strip_words of
// data/catalogue.h).
constexpr int32_t kStripOneFrame = 0;
constexpr int32_t kStripNitrate = 1;
constexpr int32_t kStripFromTheVault = 2;
constexpr int32_t kStripSafetyFirst = 3;
constexpr int32_t kStripKeepWalking = 4;
constexpr int32_t kStripHoldStill = 5;
constexpr int32_t kStripFillItUp = 6;
constexpr int32_t kStripEndOfReel = 7;
constexpr int32_t kStripAtA = 8;
constexpr int32_t kStripTime = 9;
constexpr int32_t kStripBurn = 10;

// The tables, built once at compile time from rows written field by field (timeline.cpp).
extern const int32_t (&osat)[kOsatRows][kOsatColumns];
extern const int32_t (&tekstit)[kTekstitRows][kTekstitColumns];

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

// Names of the timeline's values, the ones its rows are written with: one table of names for
// the overlay, the printed descriptions and anyone else.
// A value in hundredths (speeds, factors) as a decimal: "1.00", "-1.00", "0.10"; a music
// position so is songpos.row ("17.32"). Same size rule as below.
int timeline_hundredths(int32_t value, char *out, int size);
// The clip's name from its file in data/assets.def ("match" for clip2_match.raw); "?" for a
// number that is no clip.
const char *timeline_clip_name(int clip);
// The strip's words ("NITRATE"); null for kNoText or a number that is no strip.
const char *timeline_strip_words(int32_t strip);
// The names of the set trigger flags (kTrig...) or filter bits (kFilter...), joined by " + ",
// "none" when no flag is set, e.g. "film timing + reverse". Bits with no name are left out.
// Writes at most size bytes, always terminated; returns the length written.
int timeline_trigger_names(int32_t triggers, char *out, int size);
int timeline_filter_names(int32_t filters, char *out, int size);

// The osat and tekstit rows in force at a music position, with their fields by name, one line
// each (no newline); positions are written songpos.row. E.g.
//   "part 3 from 2.00: clip match, tunnel on, speed 1.00, triggers none, filters none,
//    factor 0.10"
//   "text 2 from 1.32: \"NITRATE\" at 100,5"   or   "text 3 from 2.00: no text"
// Before the first row: "no part" / "no text row". Same size rule as above.
int timeline_describe_part(int32_t position, char *out, int size);
int timeline_describe_text(int32_t position, char *out, int size);

// Cues: the music positions at which the picture's plan changes, i.e. position 0 and every key
// at which the osat row or the tekstit row in force differs from the one just before it. A key
// that the lookup overrides (tekstit's rows 34 to 39) is no cue. The same rule as the capture's
// cue sheet, which starts a cue whenever either row in force changes.
constexpr int kTimelineMaxCues = kOsatRows + kTekstitRows + 1;
// The cues in increasing order; returns how many (at most kTimelineMaxCues).
int timeline_cues(const int32_t **cues);
