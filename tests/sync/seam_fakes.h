// Stand-ins for the player, the mixer and the audio device, linked into the
// engine's seam test instead of the real libraries, so that the test sees every
// tick and every mixed segment the engine produces.
#pragma once

#include <cstdint>
#include <vector>

struct seam_event {
    enum kind_t { tick, mix } kind;
    int offset; // mix: frame offset of the segment in the stream (-1 for a null stream)
    int frames; // mix: frames mixed
    bool operator==(const seam_event &o) const {
        return kind == o.kind && offset == o.offset && frames == o.frames;
    }
};

struct seam_fakes {
    std::vector<seam_event> events;
    const int16_t *stream_base = nullptr; // offsets of mix events are taken from here
    // pt_play: when non-empty, tick k sets pt_bpmtempo to tempo_script[k] (if > 0).
    std::vector<int> tempo_script;
    int ticks = 0;
    bool dsp16_succeeds = true;
    int dsp16_granted_frames = 2048;
    int init_frames = -1; // buffer frames given to sd_init
    bool takemod_succeeds = true;
    // Call log of the device and mixer set-up functions, in order, by name.
    std::vector<const char *> setup_calls;
    std::vector<int> mainvolumes; // arguments of sd_setmainvolume
};

extern seam_fakes fakes;

// Player state as the engine expects it after pt_init, and the fake driver table cleared.
void seam_fakes_reset();
// Each fake tick enters the next row (speed 1, one row per tick).
inline seam_event tick_event() {
    return {seam_event::tick, 0, 0};
}
inline seam_event mix_event(int offset, int frames) {
    return {seam_event::mix, offset, frames};
}
