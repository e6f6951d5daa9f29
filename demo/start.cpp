#include "demo/start.h"

#include <cstdio>

#include "data/catalogue.h"
#include "demo/jump.h"
#include "demo/show.h"
#include "display/palette.h"
#include "player/loader.h"
#include "sync/engine.h"

namespace {

bool tables_built;
char failure[256];

// The start-up up to the music's start: the tables, the audio path, the module, the display
// and the grey ramp. Null, or why the show cannot start.
const char *open_show(const show_start_edges &edges) {
    show_build_tables();
    edges.open_audio(kMzxRate, kMzxBufferFrames);
    if (!mzx_get(formula3)) {
        std::snprintf(failure, sizeof failure, "the embedded module does not load: %s",
                      pt_errorstr != nullptr ? pt_errorstr : "unknown reason");
        return failure;
    }
    if (edges.open_display != nullptr)
        if (const char *why = edges.open_display(edges.ctx)) return why;
    burnpalette(1, 0);
    return nullptr;
}

} // namespace

void show_build_tables() {
    if (tables_built) return;
    show_init_tables();
    tables_built = true;
}

const char *show_start(const show_start_edges &edges) {
    if (const char *why = open_show(edges)) return why;
    mzx_start(kMzxScreenRate);
    return nullptr;
}

namespace {

mzx_platform host_platform;
int64_t clock_offset = 0; // host ticks minus song milliseconds
mzx_platform shifted_platform;

bool held = false; // the maker's pause: the clock stands at held_ms
uint32_t held_ms = 0;

uint32_t shifted_ticks(void *) {
    if (held) return held_ms;
    return static_cast<uint32_t>(static_cast<int64_t>(host_platform.ticks(host_platform.ctx)) -
                                 clock_offset);
}
void host_lock(void *) {
    if (host_platform.lock != nullptr) host_platform.lock(host_platform.ctx);
}
void host_unlock(void *) {
    if (host_platform.unlock != nullptr) host_platform.unlock(host_platform.ctx);
}
void host_pause(void *, int pause) {
    if (host_platform.pause_audio != nullptr) host_platform.pause_audio(host_platform.ctx, pause);
}
void host_timer(void *, uint32_t interval, mzx_timer_fn fn) {
    if (host_platform.set_timer != nullptr)
        host_platform.set_timer(host_platform.ctx, interval, fn);
}

// Where the moment is; false when the show ends before it.
bool resolve(const show_when &when, show_moment *m) {
    if (!when.by_position) {
        *m = show_moment_at_ms(when.ms);
        return true;
    }
    return show_moment_at_position(when.position, m);
}

// The engine's clock reads the moment's millisecond now; its counters go on from the moment's
// audio frame (the silent mode renders the next buffer from there).
void continue_from(const show_moment &m, const mzx_state &engine) {
    clock_offset = static_cast<int64_t>(host_platform.ticks(host_platform.ctx)) - m.ms;
    held_ms = m.ms;
    mzx_set_platform(&shifted_platform);
    mzx_state e = engine;
    e.tix = 0;
    e.silent_frames_done = m.sample;
    mzx_restore_state(e);
}

} // namespace

uint32_t show_clock_ticks(void *) {
    return mzx_platform_ticks();
}

const char *show_start_at(const show_start_edges &edges, const show_when &when,
                          const mzx_platform *host, int32_t checkpoints, bool hold,
                          show_cadence *at) {
    host_platform = *host;
    shifted_platform = {shifted_ticks, host_lock, host_unlock, host_pause, host_timer, nullptr};
    if (const char *why = open_show(edges)) return why;
    // The device is still paused: nothing else renders while the jump runs.
    show_jump_init();
    if (checkpoints > 0) show_checkpoints_build(checkpoints);
    show_moment m{};
    if (!resolve(when, &m) || !show_jump(m, at)) {
        mzx_set_platform(host);
        return "that moment is past the end of the show";
    }
    mzx_state engine;
    mzx_save_state(&engine);
    host_lock(nullptr);
    mzx_set_platform(&shifted_platform);
    mzx_start(kMzxScreenRate);
    continue_from(m, engine);
    if (hold) { // paused before the device could ask for a single buffer
        held = true;
        host_pause(nullptr, 1);
    }
    host_unlock(nullptr);
    return nullptr;
}

bool show_jump_now(const show_when &when, show_cadence *at) {
    host_lock(nullptr);
    show_moment m{};
    const bool ok = resolve(when, &m) && show_jump(m, at);
    mzx_state engine;
    mzx_save_state(&engine);
    if (ok) continue_from(m, engine);
    mzx_set_platform(&shifted_platform);
    host_unlock(nullptr);
    return ok;
}

void show_clock_hold(bool hold) {
    if (hold == held) return;
    host_lock(nullptr);
    if (hold) {
        held_ms = shifted_ticks(nullptr);
        held = true;
        host_pause(nullptr, 1);
    } else {
        clock_offset = static_cast<int64_t>(host_platform.ticks(host_platform.ctx)) - held_ms;
        held = false;
        host_pause(nullptr, 0);
    }
    host_unlock(nullptr);
}
