/*
 * Copies the show's changing state out of its owning units and back into them: the sound, the
 * position stamps, the random draws, the feedback screen, the video, each clip's play position and
 * the frame state. Put restores the units in the same order take reads them.
 */
#include "demo/snapshot.h"

void show_sound_take(show_sound_state *out) {
    pt_save_state(&out->player);
    mix_save_state(&out->mixer);
    mzx_save_state(&out->engine);
    sample_trig_save(&out->triggers);
}

void show_sound_put(const show_sound_state &in) {
    pt_restore_state(in.player);
    mix_restore_state(in.mixer);
    mzx_restore_state(in.engine);
    sample_trig_restore(in.triggers);
}

void show_snapshot_take(show_snapshot *out) {
    show_sound_take(&out->sound);
    positions_save(&out->positions);
    pt_rand_save(&out->random);
    kokko_save(&out->feedback);
    video_save(&out->video);
    // Only each clip's position is copied; every other field of videot is left as it is.
    for (int i = 0; i < kClipCount; ++i) out->clip_positions[i] = videot[i].position;
    show_save(&out->show);
}

void show_snapshot_put(const show_snapshot &in) {
    show_sound_put(in.sound);
    positions_restore(in.positions);
    pt_rand_restore(in.random);
    kokko_restore(in.feedback);
    video_restore(in.video);
    for (int i = 0; i < kClipCount; ++i) videot[i].position = in.clip_positions[i];
    show_restore(in.show);
}
