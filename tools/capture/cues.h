// The cue sheet: one line for every timeline row that takes effect in the captured stretch,
// with its music position, the time and frame at which its first picture appears, and what
// it changes (clip, speed, tunnel, filters, start-of-part actions, text). And the contact
// sheet: the first picture of every cue, side by side, labelled with position and time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the two timeline tables select for one music position.
struct cue_state {
    int part_row = -1, text_row = -1;
    int clip = 0;  // index into videot
    int speed = 0; // video speed, hundredths
    bool tunnel = false;
    int triggers = 0;
    int filters = 0;
    int factor = 0; // speed factor, hundredths
    int text_index = 255, text_x = 0, text_y = 0;
};

cue_state cue_state_at(int32_t position);

// What `now` changes against `before` (null: describe everything), in a few words, e.g.
// "clip 1 at 0.80, tunnel off, filters none, actions restart clip; text 8 at 150,0".
std::string cue_changes(const cue_state *before, const cue_state &now);

struct cue {
    int64_t frame = 0;    // output frame where its first picture appears
    uint32_t show_ms = 0; // time since the music started
    int32_t position = 0; // music position of that picture
    std::string changes;
    std::vector<uint8_t> picture; // 320 x 200 grey, for the contact sheet
};

// "m:ss.mmm"
std::string cue_time(int64_t ms);
std::string cue_sheet_text(const std::vector<cue> &cues, int fps);

// Tiles of 320x200 with a label strip under each, kContactColumns to a row.
constexpr int kContactColumns = 6;
void contact_sheet(const std::vector<cue> &cues, int fps, std::vector<uint8_t> *pixels, int *width,
                   int *height);
