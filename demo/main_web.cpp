// The program's entry in a web browser. The page (web/index.html) loads it, and main opens the
// display on the page's canvas and shows a still: the first picture of the countdown clip;
// the effects' tables are built right after.
// Sound may only start after a gesture, so the show itself starts when the page calls
// web_start (on a click): the show's start-up (demo/start.h) opens the audio, loads the music
// and starts it, and the browser's animation frames drive the frame loop one step at a time.
// When the show ends (at the music's end, or on Escape) the audio is closed, the still comes
// back and the page is told. Started again, the show starts from the program's memory as it was
// before the first start (the page puts it back): every engine, the module as loaded before its
// patterns were converted, the trace, all as new.
//
// The page and the tests read how the run went through the web_ functions below: the state,
// a trace of the presented frames (frame clock, music position, keys, wall-clock times before
// and after presenting), the time of the frames' work, the audio callbacks' count and times,
// and the first seconds of the mixed stream.
#include "data/catalogue.h"
#include "demo/jump.h"
#include "demo/loop.h"
#include "demo/maker.h"
#include "demo/maker_overlay.h"
#include "demo/show.h"
#include "demo/start.h"
#include "display/koelli.h"
#include "effects/video.h"
#include "sound/dsp16_web.h"
#include "sync/engine.h"
#include "sync/platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum web_state { kStill = 0, kRunning = 1, kEnded = 2 };
constexpr int kDisplayFlags = 0; // the canvas stands for a fullscreen desktop
// Pictures between two checkpoints of the page's jumps (see FIGURES.md for what they cost).
constexpr int32_t kWebCheckpointSpacing = 200;
int state = kStill;

unsigned char still[kFrameBytes];

// Keys pressed since the frame loop last polled, as SDL 1.2 key codes.
constexpr int kPendingKeys = 256;
int pending[kPendingKeys];
int npending;

// What the page and the tests can read about the run.
constexpr int kTraceFrames = 8192; // more than the show's length at 25 pictures a second
constexpr int kTraceKeys = 4;
struct traced_frame {
    int32_t clock, position;
    int32_t nkeys;
    int32_t keys[kTraceKeys];
    double t0, t1; // wall clock in ms, before and after presenting
    float work;    // ms of the frame's work (position, keys, show_frame, present)
};
traced_frame trace[kTraceFrames];
int32_t traced;
int frame_keys[kTraceKeys];
int frame_nkeys;
double worst_work_ms, total_work_ms;
int32_t slow_frames; // frames whose work took longer than kSlowFrameMs
constexpr double kSlowFrameMs = 2;
int32_t steps; // animation frames that stepped the loop
float sorted_work[kTraceFrames]; // scratch for the percentile

constexpr int kRecordFrames = kMzxRate * 12; // the first twelve seconds of the mixed stream
int16_t recorded[2 * kRecordFrames];
int32_t recorded_frames;
int32_t audio_buffers;
double first_buffer_ms, last_buffer_ms;

EM_JS(double, wall_ms, (), { return performance.timeOrigin + performance.now(); });
EM_JS(void, tell_page, (int what), {
    if (Module['onShowState']) Module['onShowState'](what);
});
EM_JS(int, starved_frames, (), { return nitrateAudio.starved(); });
// Keeps a copy of the memory below `end` (everything the program has: its data, its heap, its
// stack) for Module.nitrateRestart, which puts it back; the page calls that only while no code
// of the program runs. What the browser side keeps in that memory (the key event's buffer, the
// WebGL context's record) was allocated before the copy, so it stays where it is.
EM_JS(void, keep_start_memory, (int end), {
    var copy = HEAPU8.slice(0, end);
    Module['nitrateRestart'] = function() { HEAPU8.set(copy); };
});

// Browser key names to the desktop's SDL 1.2 key codes. Only presses count, not the repeats
// a held key produces (the desktop show does not turn key repeat on).
struct key_name {
    const char *name;
    int code;
};
const key_name kKeyNames[] = {{"Escape", kKeyEscape},
                              {"Enter", kKeyReturn},
                              {" ", kKeySpace},
                              {"ArrowUp", kKeyUp},
                              {"ArrowDown", kKeyDown},
                              {"ArrowRight", 275},
                              {"ArrowLeft", 276},
                              {"Insert", 277},
                              {"Home", 278},
                              {"End", 279},
                              {"PageUp", 280},
                              {"PageDown", 281},
                              {"F1", kKeyF1},
                              {"F2", kKeyF2},
                              {"F3", kKeyF3},
                              {"F4", kKeyF4},
                              {"F5", 286},
                              {"F6", 287},
                              {"F7", 288},
                              {"F8", 289},
                              {"F9", 290},
                              {"F10", 291},
                              {"F12", 293},
                              {"Backspace", 8},
                              {"Tab", 9},
                              {"Delete", 127},
                              {"Pause", kMakerKeyPauseKey}};

int key_code(const EmscriptenKeyboardEvent &e) {
    for (const key_name &k : kKeyNames)
        if (std::strcmp(e.key, k.name) == 0) return k.code;
    // One printable ASCII character: SDL's code is the unshifted character, letters in
    // lower case.
    if (e.key[0] > ' ' && e.key[0] < 127 && e.key[1] == 0) {
        const char c = e.key[0];
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    }
    return 0; // F11 (fullscreen, the page's) and keys the desktop show never sees
}

// The maker's state on the page (declared here: the key poll hands it the maker's keys).
constexpr int kMakerQueue = kPendingKeys;
struct maker_run {
    bool on = false;
    bool jumping = false; // the show started at a moment: the seek bar jumps within it
    show_cadence at;
    const unsigned char *picture = nullptr; // the picture on the canvas
    int32_t position = 0;                   // its music position
    maker_action queue[kMakerQueue];
    int queued = 0;
    bool quit = false; // Escape while paused
    double work_start = 0;
    float work_ms = -1;
    double jump_ms = -1; // the last jump's time, performance.now around it
};
double start_at_ms = -1; // web_start_at's start-up with its checkpoints and jump
maker_run maker;

EM_BOOL on_key(int, const EmscriptenKeyboardEvent *e, void *) {
    const int code = key_code(*e);
    if (code == 0 || e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
    // Before and after the show, Tab, Return and Space are the page's: they move between its
    // buttons and press them.
    if (state != kRunning && (code == 9 || code == kKeyReturn || code == kKeySpace))
        return EM_FALSE;
    // Outside the maker's mode Tab is the page's while the show runs too: it reaches the seek
    // bar (the show has no use for it).
    if (code == 9 && !maker.on) return EM_FALSE;
    if (state == kRunning && !e->repeat && npending < kPendingKeys) pending[npending++] = code;
    return EM_TRUE; // the browser's own use of these keys (F1 help, Space scroll) is not wanted
}

uint32_t io_ticks(void *) {
    return mzx_platform_ticks();
}

// The maker's keys go to its queue (carried out after the frame), the rest to the show.
int maker_filter_keys(int *keys, int n) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const maker_action a =
            maker.on ? maker_key(keys[i], maker.position) : maker_action{maker_op::none, 0};
        if (a.op == maker_op::none) {
            keys[kept++] = keys[i];
            if (keys[i] == kKeyEscape) maker.quit = true;
        } else if (maker.queued < kMakerQueue) {
            maker.queue[maker.queued++] = a;
        }
    }
    return kept;
}

int io_poll_keys(void *, int *keys, int max) {
    int n = npending < max ? npending : max;
    for (int i = 0; i < n; ++i) keys[i] = pending[i];
    std::memmove(pending, pending + n, static_cast<size_t>(npending - n) * sizeof(int));
    npending -= n;
    if (maker.on) n = maker_filter_keys(keys, n);
    frame_nkeys = n < kTraceKeys ? n : kTraceKeys;
    for (int i = 0; i < frame_nkeys; ++i) frame_keys[i] = keys[i];
    maker.work_start = emscripten_get_now();
    return n;
}

void maker_show_overlay() {
    if (!maker.on || !maker_current().overlay) {
        koelli_overlay(nullptr, 0, 0);
        return;
    }
    maker_overlay_info info{};
    info.position = maker.position;
    info.music_ms = show_clock_ticks(nullptr);
    info.frame_ms = maker.work_ms;
    info.state = maker_current();
    koelli_overlay(maker_overlay_draw(info), kMakerOverlayWidth, kMakerOverlayHeight);
}

void io_present(void *, const unsigned char *frame, int32_t frame_clock, int32_t position) {
    const double t0 = wall_ms();
    if (maker.jumping) {
        maker.work_ms = static_cast<float>(emscripten_get_now() - maker.work_start);
        maker.picture = frame;
        maker.position = position;
        maker_show_overlay();
    }
    koelli_blit(const_cast<unsigned char *>(frame));
    if (traced < kTraceFrames) {
        traced_frame &f = trace[traced++];
        f.clock = frame_clock;
        f.position = position;
        f.nkeys = frame_nkeys;
        for (int i = 0; i < frame_nkeys; ++i) f.keys[i] = frame_keys[i];
        f.t0 = t0;
        f.t1 = wall_ms();
    }
    frame_nkeys = 0;
}

show_io io() {
    show_io io{};
    io.ticks = io_ticks;
    io.poll_keys = io_poll_keys;
    io.present = io_present;
    return io;
}

void record_audio(const int16_t *stream, int frames) {
    const double now = emscripten_get_now();
    if (audio_buffers == 0) first_buffer_ms = now;
    last_buffer_ms = now;
    ++audio_buffers;
    int n = kRecordFrames - recorded_frames;
    if (n > frames) n = frames;
    if (n <= 0) return;
    std::memcpy(recorded + 2 * recorded_frames, stream, static_cast<size_t>(n) * 4);
    recorded_frames += n;
}

void end_show() {
    emscripten_cancel_main_loop();
    koelli_overlay(nullptr, 0, 0);
    mzx_close(); // closes the audio: the browser would go on calling back otherwise
    state = kEnded;
    koelli_blit(still);
    tell_page(state);
}

// Jumps (the page's #t=, its seek bar and the maker's keys): the buffers the page mixed ahead
// are dropped, the show is re-created at the moment (demo/jump.h), its picture presented and
// the loop resumed from it; the page mixes again from the moment's audio frame. The recording
// of the stream starts again there.
EM_JS(void, audio_flush, (), { nitrateAudio.flush(); });
EM_JS(void, audio_refill, (), { nitrateAudio.refill(); });
// The audio lock of a show started at a moment: the page mixes nothing while a jump holds it
// (it would mix from a state half re-created), and catches up once it is let go.
EM_JS(void, audio_lock_js, (int on), { nitrateAudio.lock(on); });
void audio_lock(void *) {
    audio_lock_js(1);
}
void audio_unlock(void *) {
    audio_lock_js(0);
}

void land() {
    const int32_t clock = maker.at.frames * kCadenceFrameClock;
    maker.position = maker.at.position >= 0 ? maker.at.position : 0;
    if (maker.at.picture != nullptr) io_present(nullptr, maker.at.picture, clock, maker.position);
    show_resume(io(), clock, maker.position);
}

bool jump_to(const show_when &when) {
    audio_flush();
    recorded_frames = 0;
    const double t0 = emscripten_get_now();
    const bool ok = show_jump_now(when, &maker.at);
    maker.jump_ms = emscripten_get_now() - t0;
    if (ok) land();
    audio_refill();
    return ok;
}

// The maker's pause. The page mixes about a second ahead, so held, the mixed sound is dropped,
// and released, the show is re-created at the held moment before the sound goes on from it.
void maker_hold(bool hold) {
    if (hold) {
        show_clock_hold(true);
        audio_flush();
        return;
    }
    jump_to({false, 0, show_clock_ticks(nullptr)});
    show_clock_hold(false);
}

// Carries out the maker's keys taken since the last call.
void maker_act() {
    for (int i = 0; i < maker.queued; ++i) {
        const maker_action &a = maker.queue[i];
        if (a.op == maker_op::pause_toggle) {
            maker_hold(maker_current().paused);
        } else if (a.op == maker_op::step_frame) {
            show_clock_hold(true);
            audio_flush();
            // The cadence's next picture after the one on the canvas.
            const uint32_t next =
                (show_clock_ticks(nullptr) / kCadenceFrameMs + 1) * kCadenceFrameMs;
            jump_to({false, 0, next});
        } else if (a.op == maker_op::jump) {
            jump_to({true, a.target, 0});
        }
    }
    const bool changed = maker.queued > 0;
    maker.queued = 0;
    // The held picture again when the overlay changed while paused.
    if (changed && maker_current().paused && maker.picture != nullptr) {
        maker_show_overlay();
        koelli_blit(const_cast<unsigned char *>(maker.picture));
    }
}

// A paused maker's animation frame: only the keys.
void paused_frame() {
    int keys[kPendingKeys];
    const int n = npending;
    for (int i = 0; i < n; ++i) keys[i] = pending[i];
    npending = 0;
    maker_filter_keys(keys, n);
    maker_act();
    if (maker.quit) end_show();
}

void animation_frame() {
    ++steps;
    if (maker.on && maker_current().paused) {
        paused_frame();
        return;
    }
    const int32_t before = traced;
    const double start = emscripten_get_now();
    const int going = show_step(io());
    if (traced != before) {
        const double work = emscripten_get_now() - start;
        trace[traced - 1].work = static_cast<float>(work);
        if (work > worst_work_ms) worst_work_ms = work;
        total_work_ms += work;
        if (work > kSlowFrameMs) ++slow_frames;
    }
    if (!going) {
        end_show();
        return;
    }
    if (maker.on) {
        maker_act();
        const int32_t back = maker_loop_target(maker.position);
        if (back >= 0) jump_to({true, back, 0});
    }
}

// The still: frame 0 of the countdown clip, lit pixels white.
void make_still() {
    const unsigned char *bits = videot[0].data;
    for (int i = 0; i < kFrameBytes; ++i) still[i] = (bits[i / 8] >> (i % 8)) & 1 ? 255 : 0;
}

// The effects' tables, built after the still is on the page, so that it shows sooner; then the
// copy of the memory a show starts from.
bool start_memory_kept;
void build_tables(void *) {
    if (start_memory_kept) return;
    show_build_tables();
    start_memory_kept = true;
    keep_start_memory(static_cast<int>(reinterpret_cast<intptr_t>(sbrk(0))));
}

// The browser's audio, with the tap that keeps the first seconds for the page and the tests. No
// audio is not fatal: the engine then plays the music silently on the clock and the show keeps
// its pace.
int open_audio(int rate, int buffer_frames) {
    sd_dsp16_set_tap(record_audio);
    return mzx_init(rate, buffer_frames);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_start() {
    if (state != kStill) return 0;
    // The display is open since main; the tables too, unless the click came before the page
    // had a moment to spare.
    build_tables(nullptr);
    if (const char *why = show_start({open_audio, nullptr, nullptr})) {
        std::fprintf(stderr, "nitrate: %s\n", why);
        return 0;
    }
    state = kRunning;
    tell_page(state);
    show_begin(io());
    emscripten_set_main_loop(animation_frame, 0, 0);
    return 1;
}

// The show from a moment (milliseconds of the song; the page's #t=), the maker's mode on with
// `maker_mode` (it then starts paused on the moment's picture, unless the moment is 0). The
// checkpoints that make later jumps fast are taken first. Returns 1, or 0 when the moment is
// past the show's end: the audio is closed again then, and the page puts the memory back
// before it starts the show another way.
EMSCRIPTEN_KEEPALIVE int web_start_at(double ms, int maker_mode) {
    if (state != kStill || !(ms >= 0) || ms > 0xffffffffu) return 0;
    build_tables(nullptr);
    const show_when when{false, 0, static_cast<uint32_t>(ms)};
    const bool hold = maker_mode != 0 && when.ms > 0;
    static mzx_platform host;
    host = *mzx_device_platform();
    host.lock = audio_lock;
    host.unlock = audio_unlock;
    const double t0 = emscripten_get_now();
    const char *why = show_start_at({open_audio, nullptr, nullptr}, when, &host,
                                    kWebCheckpointSpacing, hold, &maker.at);
    start_at_ms = emscripten_get_now() - t0;
    if (why != nullptr) {
        std::printf("nitrate: %s\n", why);
        mzx_close();
        return 0;
    }
    maker_reset();
    maker.on = maker_mode != 0;
    maker.jumping = true;
    if (hold) maker_key(kMakerKeyPause, maker.at.position);
    state = kRunning;
    tell_page(state);
    land();
    emscripten_set_main_loop(animation_frame, 0, 0);
    return 1;
}

// A jump while the show started by web_start_at runs (the seek bar): to a millisecond of the
// song, paused or playing as the show was. 0 when there is no such show, or when the moment is
// past its end: the show has ended then.
EMSCRIPTEN_KEEPALIVE int web_seek(double ms) {
    if (state != kRunning || !maker.jumping || !(ms >= 0) || ms > 0xffffffffu) return 0;
    if (jump_to({false, 0, static_cast<uint32_t>(ms)})) return 1;
    end_show();
    return 0;
}

// About jumps: 0 the show's length in ms at the capture's cadence (once web_start_at took its
// checkpoints; else 0), 1 the song's millisecond now, 2 the last jump's time in ms (-1: none),
// 3 checkpoints kept, 4 their bytes, 5 the maker's mode is on, 6 it is paused, 7 its overlay
// is shown, 8 the start-up's time in ms (the checkpoints taken, the first jump).
EMSCRIPTEN_KEEPALIVE double web_jump(int k) {
    const show_checkpoint_figures f = show_checkpoints();
    switch (k) {
    case 0:
        return maker.jumping ? static_cast<double>(f.frames) * kCadenceFrameMs : 0;
    case 1:
        return state == kRunning ? mzx_platform_ticks() : 0;
    case 2:
        return maker.jump_ms;
    case 3:
        return f.count;
    case 4:
        return static_cast<double>(f.bytes);
    case 5:
        return maker.on;
    case 6:
        return maker.on && maker_current().paused;
    case 8:
        return start_at_ms;
    default:
        return maker.on && maker_current().overlay;
    }
}

// The millisecond at which the first picture at music position `position` or later is drawn,
// at the capture's cadence (what nitrate-capture --from starts with); -1 when the show ends
// before it or no show started at a moment.
EMSCRIPTEN_KEEPALIVE double web_position_ms(int position) {
    show_moment m{};
    if (!maker.jumping || !show_moment_at_position(position, &m)) return -1;
    return m.ms;
}

// Ends the show at once, as Escape would (the page starts it again elsewhere).
EMSCRIPTEN_KEEPALIVE void web_end() {
    if (state == kRunning) end_show();
}

// Shows the still again (after the canvas changed size, which clears it).
EMSCRIPTEN_KEEPALIVE void web_redraw() {
    if (state != kRunning) koelli_blit(still);
}

// Where the picture lies on a canvas of w x h pixels, by the display's rule: k 0 its left edge,
// 1 its top edge (from the canvas's top), 2 its width, 3 its height. The page places its lines
// beside it.
EMSCRIPTEN_KEEPALIVE int web_picture(int w, int h, int k) {
    const koelli_viewport_rect vp =
        koelli_viewport(static_cast<uint32_t>(w), static_cast<uint32_t>(h), kFrameWidth,
                        kFrameHeight, kDisplayFlags);
    const int32_t place[4] = {vp.set ? vp.x : 0, vp.set ? h - vp.y - vp.h : 0, vp.set ? vp.w : w,
                              vp.set ? vp.h : h};
    return k >= 0 && k < 4 ? place[k] : 0;
}

EMSCRIPTEN_KEEPALIVE int web_state() {
    return state;
}

EMSCRIPTEN_KEEPALIVE int web_frames() {
    return traced;
}

// Field k of traced frame i: 0 clock, 1 position, 2 key count, 3..6 keys, 7 t0, 8 t1 (ms).
EMSCRIPTEN_KEEPALIVE double web_trace(int i, int k) {
    if (i < 0 || i >= traced) return 0;
    const traced_frame &f = trace[i];
    switch (k) {
    case 0:
        return f.clock;
    case 1:
        return f.position;
    case 2:
        return f.nkeys;
    case 7:
        return f.t0;
    case 8:
        return f.t1;
    default:
        return k >= 3 && k < 3 + kTraceKeys ? f.keys[k - 3] : 0;
    }
}

// The work of one frame (position, keys, show_frame, present): 0 the worst in ms, 1 the mean,
// 2 how many frames took longer than 2 ms, 3 the 99th percentile in ms.
EMSCRIPTEN_KEEPALIVE double web_frame_work(int k) {
    if (k == 0) return worst_work_ms;
    if (k == 1) return traced > 0 ? total_work_ms / traced : 0;
    if (k == 2) return slow_frames;
    if (traced == 0) return 0;
    for (int i = 0; i < traced; ++i) sorted_work[i] = trace[i].work;
    float *p99 = sorted_work + (traced - 1) * 99 / 100;
    std::nth_element(sorted_work, p99, sorted_work + traced);
    return *p99;
}

EMSCRIPTEN_KEEPALIVE int web_steps() {
    return steps;
}

// Audio: 0 buffers mixed, 1 time of the first (ms), 2 time of the last, 3 frames recorded,
// 4 frames the device played as silence for want of a mixed buffer.
EMSCRIPTEN_KEEPALIVE double web_audio(int k) {
    switch (k) {
    case 0:
        return audio_buffers;
    case 1:
        return first_buffer_ms;
    case 2:
        return last_buffer_ms;
    case 3:
        return recorded_frames;
    default:
        return starved_frames();
    }
}

// Sample i of the recorded stream (left and right interleaved).
EMSCRIPTEN_KEEPALIVE int web_audio_sample(int i) {
    return i >= 0 && i < 2 * recorded_frames ? recorded[i] : 0;
}

} // extern "C"

int main() {
    koelli_open(kFrameWidth, kFrameHeight, 8, kDisplayFlags);
    if (const char *why = koelli_open_error()) {
        std::fprintf(stderr, "nitrate: %s\n", why);
        return 1;
    }
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 1, on_key);
    make_still();
    koelli_blit(still);
    tell_page(state);
    emscripten_async_call(build_tables, nullptr, 0);
    return 0;
}
