// The music generator's internals: synthesised samples, the score and the module writer.
// Only assetgen_music (content/assetgen.h) is used outside content/music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "player/tuning.h"

namespace music {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSampleSlots = 31;
constexpr int kStoredPatterns = 18;
constexpr int kModuleBytes = kModuleSize; // the size the show embeds (data/assets.def)
constexpr int kHeaderBytes = 1084;
constexpr int kPatternBytes = kChannels * kRows * 4;
constexpr int kSampleDataBytes = kModuleBytes - kHeaderBytes - kStoredPatterns * kPatternBytes;
constexpr int kMaxSampleBytes = 65535 * 2;

// Playback rate of a sample played at note index 48 ("C-3", period 214):
// 3546836 / 214 Hz. Every sample is synthesised at this rate unless its
// instrument says otherwise, so C-3 plays it at its own pitch.
constexpr double kBaseRate = 3546836.0 / 214.0;
// The bright sounds (cymbals, snare, clap, the lead) are made at twice that
// rate, so they keep their content up to about 15 kHz; the score writes them
// an octave higher than it stores them (octaves_up), so they sound as written.
constexpr double kHighRate = 2 * kBaseRate;
// Long samples whose content stays low are made at the rate of a lower note,
// which the score plays them at, to spare the sample budget.
constexpr const char kDroneNote[] = "A#1"; // the intro's drone
constexpr const char kRiserNote[] = "G-2"; // the build's riser
constexpr const char kFinalNote[] = "G-2"; // the last chord

struct mod_sample {
    std::string name;         // 22 characters at most
    std::vector<int8_t> data; // even length
    int volume = 64;          // 0..64
    int loop_start = 0;       // bytes, even
    int loop_length = 0;      // bytes, even; 0 = one-shot
};

// One cell as the module stores it, before packing: note index 0..83 or -1.
struct mod_cell {
    int note = -1;
    int sample = 0;
    int effect = 0;
    int param = 0;
};

struct mod_pattern {
    mod_cell cell[kRows][kChannels];
};

struct mod_song {
    std::string title;
    std::vector<mod_sample> samples; // slot 1 first, at most 31
    std::vector<mod_pattern> patterns;
    std::vector<int> order;
};

// Sample slot numbers, in file order. The synthesis fills them; the score names them.
enum sample_slot : int {
    kKick = 1,
    kSnare,
    kHat,
    kOpenHat,
    kClap,
    kCrash,
    kTom,
    kBoom,
    kRiser,
    kDowner,
    kBass,
    kLead,
    kPluck,
    kPad,
    kChordAm,
    kChordF,
    kChordC,
    kChordG,
    kChordDm,
    kChordEm,
    kChordE,
    kChordBb,
    kFinal,
    kDrone,
    kStab,
    kBell,
    kSwell,
    kSlotCount = kSwell
};

// Synthesises every sample; drone_bytes is the drone's length, which takes up
// whatever the other samples leave of the module's fixed sample budget.
std::vector<mod_sample> make_samples(int drone_bytes);
mod_sample make_drone(int bytes);

// The composition: patterns 0..17 and the order list.
void compose(mod_song &song);

// Octaves the stored note of a sample lies above the note the score writes:
// 1 for the samples made at kHighRate, else 0.
int octaves_up(int sample);

// Note index of a tracker note name such as "C-3", "F#2" (index 48 is C-3).
int note_index(const char *name);
// The period of note index 0 (C-0) .. 83 (B-6) at finetune 0: the player's own tuning row 0.
// The module stores periods; the loader turns them back into these indexes.
inline int note_period(int index) {
    return tuning[index];
}
// Playback rate (Hz) of a sample played at a note, e.g. kBaseRate for "C-3".
double note_rate(const char *name);

// Packs the song into the module image; empty string on success, else the reason.
std::string pack_module(const mod_song &song, std::vector<uint8_t> &image);

} // namespace music
