#include "demo/jump.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "demo/timeline.h"
#include "sync/platform.h"

namespace {

uint32_t clock_ms; // the cadence's virtual clock, read by the sync engine while it runs
mzx_platform cadence_platform;

show_snapshot start_state;
bool have_start = false;

struct checkpoint {
    show_cadence at;
    show_snapshot state;
};
std::vector<std::unique_ptr<checkpoint>> points;
std::vector<int32_t> frame_positions; // music position of picture k at index k - 1
int32_t point_spacing = 0;

// The sound state just before device buffer `hold_buffer` is rendered, taken on the way.
int64_t hold_buffer = -1;
show_sound_state held;
bool held_taken = false;

show_cadence_listener listener = nullptr;
void *listener_ctx = nullptr;
int16_t listened[2 * kMzxBufferFrames];

void install_clock(uint32_t ms) {
    clock_ms = ms;
    cadence_platform = mzx_virtual_platform(&clock_ms);
    mzx_set_platform(&cadence_platform);
}

uint32_t buffer_ticks(int64_t buffer) {
    return static_cast<uint32_t>(buffer * kMzxBufferFrames * 1000 / kMzxRate);
}

// What a picture does with the state that carries over: whether it overwrites the whole of buf
// before reading it (the tunnel, or a clip drawn in replace mode), whether the feedback reads
// old_screen, whether old_screen is cleared first (a part's start, or the feedback's very first
// call).
struct frame_use {
    bool kills_buf, uses_old, clears_old;
    bool old_exact; // old_screen is exact at the picture's start when every picture before it
                    // since the base is played without drawing: no feedback ran since a clear
};
constexpr int kMaxPlannedFrames = 1 << 14; // far more pictures than the show has
frame_use planned[kMaxPlannedFrames];

// Whether a picture after `frame` can read the old_screen that `frame` leaves: the part in force
// or a later one runs the feedback before a part clears it. Keys could turn the feedback on at
// any time, so with keys to come it always can.
bool old_screen_read_later(int32_t position, bool keys_may_follow) {
    if (keys_may_follow) return true;
    const int row = osat_row(position) < 0 ? 0 : osat_row(position);
    for (int r = row; r < kOsatRows; ++r) {
        const osat_part part = osat_decode(r);
        if (r > row && osat_start_action(part.triggers) == kTrigClearFeedback) return false;
        if (part.filter_bits & kFilterFeedback) return true;
    }
    return false;
}

// The first picture after the base state (the cadence `base`, its state in force) that must be
// drawn for pictures `frame` and later to come out exact: every picture before it is played
// without drawing. Plays the sound and plans the pictures up to `frame`, so the base state must
// be put back afterwards.
int32_t first_drawn_frame(const show_cadence &base, int32_t frame, bool keys_may_follow) {
    if (frame - base.frames > kMaxPlannedFrames) return base.frames + 1;
    kokko_state feedback;
    kokko_save(&feedback);
    bool first_use = feedback.first != 0;
    bool dirty = false; // a feedback picture played without drawing since the last clear
    show_cadence c = base;
    int32_t last = base.frames;
    for (int32_t k = base.frames + 1; k <= frame; ++k) {
        show_cadence_audio(&c, static_cast<uint32_t>(k) * kCadenceFrameMs);
        const int32_t position = mzx_update_position();
        const show_plan p = show_plan_frame(k * kCadenceFrameClock, position, nullptr, 0);
        frame_use &u = planned[k - base.frames - 1];
        u.kills_buf = p.tunnel != 0 || p.draw_video;
        u.uses_old = p.kokko_selector != 0;
        u.clears_old = p.clear_kokko || (u.uses_old && first_use);
        if (u.uses_old) first_use = false;
        u.old_exact = !dirty;
        dirty = u.uses_old || (dirty && !p.clear_kokko);
        last = k;
        c.position = position;
        if (p.quit) break;
    }
    // Backwards from the last picture: the latest picture that starts with buf carrying nothing
    // a later picture reads, and old_screen either the same or still exact without drawing.
    bool old_live = old_screen_read_later(c.position, keys_may_follow);
    for (int32_t k = last; k > base.frames; --k) {
        const frame_use &u = planned[k - base.frames - 1];
        old_live = u.clears_old ? false : (u.uses_old || old_live);
        if (u.kills_buf && (!old_live || u.old_exact)) return k;
    }
    return base.frames + 1;
}

// The straight run's state right after picture `frame` (0: at ms 0, after the loop's first
// reading), from the latest checkpoint that has not rendered buffer `keep_buffer` yet (or any,
// when it is negative). Pictures nothing later depends on are played without drawing.
void run_to_frame(int32_t frame, int64_t keep_buffer, bool keys_may_follow, show_cadence *at) {
    const checkpoint *from = nullptr;
    for (const auto &p : points) {
        if (p->at.frames > frame || (keep_buffer >= 0 && p->at.buffers > keep_buffer)) break;
        from = p.get();
    }
    const auto put_base = [&] {
        if (from != nullptr) {
            show_snapshot_put(from->state);
            *at = from->at;
            install_clock(at->now);
        } else {
            show_snapshot_put(start_state);
            show_cadence_begin(at);
        }
    };
    put_base();
    if (at->frames >= frame) return;
    // The plan plays the sound ahead: the buffer to keep must not be taken on the way.
    const int64_t keep = hold_buffer;
    hold_buffer = -1;
    const int32_t drawn = first_drawn_frame(*at, frame, keys_may_follow);
    hold_buffer = keep;
    put_base();
    while (at->frames < frame && !at->ended) show_cadence_frame(at, at->frames + 1 >= drawn);
}

} // namespace

show_moment show_moment_at_ms(uint32_t ms) {
    show_moment m;
    m.ms = ms;
    m.frame = static_cast<int32_t>(ms / kCadenceFrameMs);
    m.sample = static_cast<int64_t>(ms) * kMzxRate / 1000;
    return m;
}

void show_cadence_begin(show_cadence *c) {
    *c = show_cadence{};
    install_clock(0);
    show_cadence_audio(c, 0);
    mzx_update_position(); // the loop's reading while it waits for the music
}

void show_cadence_audio(show_cadence *c, uint32_t ms) {
    c->now = ms;
    clock_ms = ms;
    while (c->buffers * kMzxBufferFrames * 1000 <= static_cast<int64_t>(ms) * kMzxRate) {
        if (c->buffers == hold_buffer) {
            show_sound_take(&held);
            held_taken = true;
        }
        if (listener != nullptr) {
            std::memset(listened, 0, sizeof listened); // a device hands over silence
            mzx_render(listened, kMzxBufferFrames, buffer_ticks(c->buffers));
            listener(listener_ctx, listened, kMzxBufferFrames);
        } else {
            mzx_render(nullptr, kMzxBufferFrames, buffer_ticks(c->buffers));
        }
        ++c->buffers;
    }
}

void show_cadence_frame(show_cadence *c, bool draw) {
    const int32_t k = c->frames + 1;
    show_cadence_audio(c, static_cast<uint32_t>(k) * kCadenceFrameMs);
    const int32_t position = mzx_update_position();
    bool quit = false;
    if (draw) {
        c->picture = show_frame(k * kCadenceFrameClock, position, nullptr, 0, &quit);
    } else {
        quit = show_skip_frame(k * kCadenceFrameClock, position);
        c->picture = nullptr;
    }
    c->frames = k;
    c->position = position;
    c->ended = quit;
}

void show_jump_init() {
    show_checkpoints_free();
    show_snapshot_take(&start_state);
    have_start = true;
}

bool show_jump_ready() {
    return have_start;
}

bool show_moment_at_position(int32_t position, show_moment *out) {
    if (!frame_positions.empty()) {
        for (size_t i = 0; i < frame_positions.size(); ++i)
            if (frame_positions[i] >= position) {
                *out = show_moment_at_ms(static_cast<uint32_t>(i + 1) * kCadenceFrameMs);
                return true;
            }
        return false;
    }
    // Without checkpoints: the positions come from the sound alone, so play only that.
    show_snapshot_put(start_state);
    show_cadence c;
    show_cadence_begin(&c);
    bool found = false;
    for (int32_t k = 1;; ++k) {
        show_cadence_audio(&c, static_cast<uint32_t>(k) * kCadenceFrameMs);
        const int32_t p = mzx_update_position();
        if (p >= position) {
            *out = show_moment_at_ms(c.now);
            found = true;
            break;
        }
        if (p > kLastPosition) break;
    }
    show_snapshot_put(start_state);
    return found;
}

bool show_checkpoints_build(int32_t spacing) {
    show_checkpoints_free();
    if (!have_start || spacing < 1) return false;
    point_spacing = spacing;
    try {
        show_snapshot_put(start_state);
        show_cadence c;
        show_cadence_begin(&c);
        while (!c.ended) {
            if (c.frames % spacing == 0) {
                std::unique_ptr<checkpoint> p(new checkpoint);
                p->at = c;
                show_snapshot_take(&p->state);
                points.push_back(std::move(p));
            }
            show_cadence_frame(&c);
            frame_positions.push_back(c.position);
        }
    } catch (const std::bad_alloc &) {
        show_checkpoints_free();
        return false;
    }
    return true;
}

void show_checkpoints_free() {
    points.clear();
    points.shrink_to_fit();
    frame_positions.clear();
    frame_positions.shrink_to_fit();
    point_spacing = 0;
}

show_checkpoint_figures show_checkpoints() {
    show_checkpoint_figures f{};
    f.count = static_cast<int32_t>(points.size());
    f.bytes = points.size() * sizeof(checkpoint) + frame_positions.capacity() * sizeof(int32_t);
    f.frames = static_cast<int32_t>(frame_positions.size());
    f.spacing = point_spacing;
    return f;
}

void show_jump_to_frame(int32_t frame, bool keys_may_follow, show_cadence *at) {
    run_to_frame(frame, -1, keys_may_follow, at);
}

bool show_jump(const show_moment &m, show_cadence *at) {
    // The audio frame lies in device buffer n; the straight run has rendered that buffer whole
    // by m.ms. Its sound state before that buffer is kept on the way, then played up to the
    // frame alone; the stamp table stays as the whole buffer left it.
    const int64_t n = m.sample / kMzxBufferFrames;
    hold_buffer = n;
    held_taken = false;
    run_to_frame(m.frame, n, true, at);
    if (at->frames < m.frame) { // the show ended before the moment
        hold_buffer = -1;
        return false;
    }
    show_cadence_audio(at, m.ms);
    hold_buffer = -1;
    if (!held_taken) return false; // cannot happen: buffer n is due by m.ms
    show_sound_put(held);
    mzx_render_part(nullptr, kMzxBufferFrames, static_cast<int>(m.sample - n * kMzxBufferFrames),
                    buffer_ticks(n));
    return true;
}

void show_cadence_listen(show_cadence_listener listen, void *ctx) {
    listener = listen;
    listener_ctx = ctx;
}
