#include "tools/capture/session.h"

#include <cstring>

#include "demo/jump.h"
#include "demo/loop.h"
#include "demo/show.h"
#include "demo/start.h"
#include "display/palette.h"
#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"

namespace {

// A jump for --from lands this many pictures before the first picture of the stretch: the audio
// buffers rendered by then all end before that picture's first output frame.
constexpr int32_t kJumpLeadPictures = 2;

// Thrown out of the frame loop to end the run early; show_run keeps no resources.
struct capture_stop {
    session_end how;
};

struct session {
    const session_settings *settings = nullptr;
    frame_recorder *recorder = nullptr;
    uint32_t now = 0;           // the virtual clock, 0 when the music starts
    bool audio_running = false; // after mzx_start
    int64_t buffers = 0;        // device buffers rendered
    bool polled = false;        // the last thing the loop did was read the clock
    bool in_render = false;
    size_t next_key = 0;
    uint32_t last_present = 0;
    bool presented = false;
    uint8_t grey[kPaletteEntries];
    uint8_t picture[kFrameBytes];
    int16_t buffer[2 * kMzxBufferFrames];
};

// Renders every device buffer due by now. Buffer n is due at n x 2048 / 44100 s; the ticks
// value the device callback would read then is that time truncated to whole milliseconds.
void catch_up(session &s) {
    if (!s.audio_running || s.in_render) return;
    s.in_render = true;
    while (s.buffers * kMzxBufferFrames * 1000 <= static_cast<int64_t>(s.now) * kMzxRate) {
        const uint32_t ticks =
            static_cast<uint32_t>(s.buffers * kMzxBufferFrames * 1000 / kMzxRate);
        // A device hands the callback a buffer of silence; the mixer adds into it.
        std::memset(s.buffer, 0, sizeof s.buffer);
        mzx_render(s.buffer, kMzxBufferFrames, ticks);
        s.recorder->audio(s.buffer, kMzxBufferFrames);
        ++s.buffers;
    }
    s.in_render = false;
}

// One millisecond passes; everything presented before the new value is final.
void advance(session &s) {
    ++s.now;
    catch_up(s);
    if (!s.recorder->pump(s.now - 1)) throw capture_stop{session_end::failed};
}

void check_stop(const session &s) {
    if (s.settings->stop != nullptr && *s.settings->stop)
        throw capture_stop{session_end::interrupted};
    if (s.recorder->done()) throw capture_stop{session_end::finished};
}

uint32_t platform_ticks(void *ctx) {
    session &s = *static_cast<session *>(ctx);
    catch_up(s);
    return s.now;
}

uint32_t loop_ticks(void *ctx) {
    session &s = *static_cast<session *>(ctx);
    // A poll right after a poll means the loop is idling: time moves on. Any other call in
    // between (position, keys, present) happened at the same millisecond.
    if (s.polled) advance(s);
    s.polled = true;
    catch_up(s);
    check_stop(s);
    return s.now;
}

int32_t loop_music_position(void *ctx, int update) {
    session &s = *static_cast<session *>(ctx);
    s.polled = false;
    if (update) mzx_update_position();
    return mzx_position();
}

int loop_poll_keys(void *ctx, int *keys, int max) {
    session &s = *static_cast<session *>(ctx);
    s.polled = false;
    const std::vector<key_press> &script = s.settings->keys;
    int n = 0;
    while (n < max && s.next_key < script.size() && script[s.next_key].ms <= s.now)
        keys[n++] = script[s.next_key++].code;
    return n;
}

void loop_present(void *ctx, const unsigned char *frame, int32_t, int32_t position) {
    session &s = *static_cast<session *>(ctx);
    s.polled = false;
    // What koelli_blit shows: each index through the palette (a grey ramp, checked at start).
    for (int i = 0; i < kFrameBytes; ++i) s.picture[i] = s.grey[frame[i]];
    s.recorder->present(s.now, s.picture, position);
    s.last_present = s.now;
    s.presented = true;
    if (s.settings->progress != nullptr)
        s.settings->progress(s.settings->progress_ctx, position, s.now);
}

// The palette as grey levels; false if burnpalette did not leave a grey ramp.
bool grey_levels(uint8_t *grey) {
    const uint32_t *entries = koelli_palette_entries();
    for (int i = 0; i < kPaletteEntries; ++i) {
        const uint32_t e = entries[i];
        const uint8_t r = e & 0xff, g = (e >> 8) & 0xff, b = (e >> 16) & 0xff;
        if (r != g || g != b) return false;
        grey[i] = r;
    }
    return true;
}

} // namespace

session_end capture_session_run(const session_settings &settings, frame_recorder *recorder,
                                std::string *error) {
    static session s; // large buffers; one run per process
    s.settings = &settings;
    s.recorder = recorder;

    const mzx_platform platform{platform_ticks, nullptr, nullptr, nullptr, nullptr, &s};
    mzx_set_platform(&platform);

    // The program's start-up, without window or sound card.
    if (const char *why = show_start({mzx_init_offline, nullptr, nullptr})) {
        *error = why;
        return session_end::failed;
    }
    if (!grey_levels(s.grey)) {
        *error = "the palette is not a grey ramp";
        return session_end::failed;
    }
    s.audio_running = true; // the device's first callback is due now

    // --from far into the show: jump to two pictures before its first picture, so that every
    // output frame and audio frame from there is decided as in a run from the start. A key
    // press before that point changes what comes later, so then the run plays its way there.
    bool jumped = false;
    show_cadence at;
    if (settings.from > 0) {
        show_jump_init();
        show_moment m{};
        const bool found = show_moment_at_position(settings.from, &m);
        const int32_t frame = found ? m.frame - kJumpLeadPictures : 0;
        const uint32_t jump_ms = frame > 0 ? static_cast<uint32_t>(frame) * kCadenceFrameMs : 0;
        const bool keys_before = !settings.keys.empty() && settings.keys.front().ms <= jump_ms;
        if (frame > 0 && !keys_before) {
            show_jump_to_frame(frame, !settings.keys.empty(), &at);
            s.now = at.now;
            s.buffers = at.buffers;
            recorder->audio_starts_at(at.buffers * kMzxBufferFrames);
            jumped = true;
        }
        mzx_set_platform(&platform); // the jump ran on a clock of its own
    }

    show_io io{};
    io.ticks = loop_ticks;
    io.poll_keys = loop_poll_keys;
    io.present = loop_present;
    io.music_position = loop_music_position;
    io.ctx = &s;

    try {
        if (jumped) {
            show_resume(io, at.frames * kCadenceFrameClock, at.position);
            while (show_step(io)) {
            }
        } else {
            show_run(io);
        }
        recorder->end_show(s.presented ? s.last_present + kLastPictureMs : s.now);
        // The show is over; the audio goes on until the last frame has all of its samples.
        while (!recorder->done()) {
            if (settings.stop != nullptr && *settings.stop)
                throw capture_stop{session_end::interrupted};
            advance(s);
        }
    } catch (const capture_stop &stop) {
        if (stop.how != session_end::finished) return stop.how;
    }
    if (recorder->empty_stretch()) {
        *error = "nothing to capture: the show ended at music position " +
                 std::to_string(recorder->last_position()) + " before the stretch began";
        return session_end::failed;
    }
    return session_end::finished;
}
