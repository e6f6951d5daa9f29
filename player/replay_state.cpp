// The player's state copied out and back (pt_state), kept apart from the replay engine so that
// the engine's own code is compiled exactly as before.
#include <cstring>

#include "player/replay.h"

// Copies the player's whole state out: scalars by assignment, and each per-channel array by memcpy
// sized from the destination field, which has the same kPtMaxChannels length as its global. The
// row pointer and the two waveform table pointers are copied as addresses, not contents, so they
// point back into the loaded patterns and waveform tables.
void pt_save_state(pt_state *out) {
    out->vbtempo = pt_vbtempo;
    out->vbcount = pt_vbcount;
    out->bpmtempo = pt_bpmtempo;
    out->songpos = pt_songpos;
    out->rowcount = pt_rowcount;
    out->firstline = pt_firstline;
    out->curpattern = pt_curpattern;
    out->lineptr = pt_lineptr;
    out->vibratotable = pt_vibratotable;
    out->tremolotable = pt_tremolotable;
    std::memcpy(out->cursample, pt_cursample, sizeof out->cursample);
    std::memcpy(out->curnote, pt_curnote, sizeof out->curnote);
    std::memcpy(out->curfine, pt_curfine, sizeof out->curfine);
    std::memcpy(out->curperiod, pt_curperiod, sizeof out->curperiod);
    std::memcpy(out->curtarget, pt_curtarget, sizeof out->curtarget);
    std::memcpy(out->curvol, pt_curvol, sizeof out->curvol);
    std::memcpy(out->pan, pt_pan, sizeof out->pan);
    std::memcpy(out->tporta, pt_tporta, sizeof out->tporta);
    std::memcpy(out->glissando, pt_glissando, sizeof out->glissando);
    std::memcpy(out->vibc, pt_vibc, sizeof out->vibc);
    std::memcpy(out->vibs, pt_vibs, sizeof out->vibs);
    std::memcpy(out->vibd, pt_vibd, sizeof out->vibd);
    std::memcpy(out->trmc, pt_trmc, sizeof out->trmc);
    std::memcpy(out->trms, pt_trms, sizeof out->trms);
    std::memcpy(out->trmd, pt_trmd, sizeof out->trmd);
    std::memcpy(out->pattloop, pt_pattloop, sizeof out->pattloop);
    std::memcpy(out->pattloopstart, pt_pattloopstart, sizeof out->pattloopstart);
    std::memcpy(out->pattdelay, pt_pattdelay, sizeof out->pattdelay);
    // The pan nibbles are saved too, since E8x changes them for the rest of the run;
    // pt_defaultpan_initial is const and is left out.
    std::memcpy(out->defaultpan, pt_defaultpan, sizeof out->defaultpan);
}

// The mirror of pt_save_state: writes each field back into the globals and calls no driver, so the
// mixer's channel records must be brought back separately by mix_restore_state.
void pt_restore_state(const pt_state &in) {
    pt_vbtempo = in.vbtempo;
    // The restored counter decides what the next pt_play does. For example, at speed 6 a count of
    // 5 becomes 6 >= 6, so it resets to 0, advances the row and plays a first tick.
    pt_vbcount = in.vbcount;
    pt_bpmtempo = in.bpmtempo;
    pt_songpos = in.songpos;
    pt_rowcount = in.rowcount;
    pt_firstline = in.firstline;
    pt_curpattern = in.curpattern;
    // pt_play reads cells through this pointer until its next row start recomputes it from the
    // pattern and row.
    pt_lineptr = in.lineptr;
    pt_vibratotable = in.vibratotable;
    pt_tremolotable = in.tremolotable;
    std::memcpy(pt_cursample, in.cursample, sizeof in.cursample);
    std::memcpy(pt_curnote, in.curnote, sizeof in.curnote);
    std::memcpy(pt_curfine, in.curfine, sizeof in.curfine);
    std::memcpy(pt_curperiod, in.curperiod, sizeof in.curperiod);
    std::memcpy(pt_curtarget, in.curtarget, sizeof in.curtarget);
    std::memcpy(pt_curvol, in.curvol, sizeof in.curvol);
    std::memcpy(pt_pan, in.pan, sizeof in.pan);
    std::memcpy(pt_tporta, in.tporta, sizeof in.tporta);
    std::memcpy(pt_glissando, in.glissando, sizeof in.glissando);
    std::memcpy(pt_vibc, in.vibc, sizeof in.vibc);
    std::memcpy(pt_vibs, in.vibs, sizeof in.vibs);
    std::memcpy(pt_vibd, in.vibd, sizeof in.vibd);
    std::memcpy(pt_trmc, in.trmc, sizeof in.trmc);
    std::memcpy(pt_trms, in.trms, sizeof in.trms);
    std::memcpy(pt_trmd, in.trmd, sizeof in.trmd);
    std::memcpy(pt_pattloop, in.pattloop, sizeof in.pattloop);
    std::memcpy(pt_pattloopstart, in.pattloopstart, sizeof in.pattloopstart);
    std::memcpy(pt_pattdelay, in.pattdelay, sizeof in.pattdelay);
    std::memcpy(pt_defaultpan, in.defaultpan, sizeof in.defaultpan);
}
