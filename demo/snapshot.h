// One inventory of the show's state: everything that changes while the show plays and decides
// what it plays next, gathered from the units that own it. A snapshot taken after a picture and
// put back later makes the show go on from there byte for byte as it went on the first time:
// the same sound, the same pictures. Jumps and checkpoints (demo/jump.h) are made of these.
//
// Not in it, because it does not change once the show has started: the module and the sample
// registry, the effects' tables, the palette, the engine's mode and registrations, the clips'
// data. Not in it either: the host's own clock, device and window.
#pragma once

#include "demo/show.h"
#include "effects/kokko.h"
#include "effects/video.h"
#include "player/random.h"
#include "player/replay.h"
#include "sound/mixer.h"
#include "sync/engine.h"
#include "sync/positions.h"
#include "sync/triggers.h"

// What the audio path changes: the player, the mixer, the engine's counters and the sample
// trigger counters. A jump to a sample inside a device buffer puts this part back alone.
struct show_sound_state {
    pt_state player;
    mix_state mixer;
    mzx_state engine;
    sample_trig_state triggers;
};

struct show_snapshot {
    show_sound_state sound;
    positions_state positions;        // the stamp table and its reader
    pt_rand_state random;             // drawn by the text's tremble
    kokko_state feedback;             // old_screen
    video_state video;                // speed, direction, previous time
    float clip_positions[kClipCount]; // where each clip of videot plays
    show_frame_state show;            // buf, buf2, the loop's part marks
};

void show_sound_take(show_sound_state *out);
void show_sound_put(const show_sound_state &in);
void show_snapshot_take(show_snapshot *out);
void show_snapshot_put(const show_snapshot &in);
