/*
 * Turns the show's pictures, which arrive at uneven show times, into a steady run of output frames
 * at the chosen fps. present queues a copy of each picture and records a cue whenever the part or
 * text row of the cue state changes. audio appends two int16 samples per audio frame. pump writes
 * every frame whose picture and audio are settled, and end_show sets the last frame when no --to
 * position has set it. The stretch starts at the first frame whose picture reaches settings.from;
 * cues() then maps the recorded cues onto frame numbers within it.
 */
#include "tools/capture/recorder.h"

#include <cstring>

#include "tools/capture/scale.h"

namespace {

constexpr size_t kPictureBytes = static_cast<size_t>(kSourceWidth) * kSourceHeight;
constexpr size_t kAudioTrim = 1 << 16; // drop written audio once this many frames piled up

// First output frame at or after `ms`: the smallest g with g x 1000 >= ms x fps.
int64_t frame_at_or_after(uint32_t ms, int fps) {
    // For example, at 30 fps, 34 ms gives (1020 + 999) / 1000 = 2, since frame 1 starts at 33.3 ms
    // and frame 2 at 66.7 ms.
    return (static_cast<int64_t>(ms) * fps + 999) / 1000;
}

} // namespace

frame_recorder::frame_recorder(const recorder_settings &settings, capture_sink *sink)
    : settings_(settings), sink_(sink), spf_(static_cast<uint32_t>(kCaptureRate / settings.fps)),
      black_(kPictureBytes, 0) {
    // Without --from the stretch begins at frame 0; otherwise pump sets first_frame_ when the
    // position is reached.
    if (settings_.from < 0) first_frame_ = 0;
}

void frame_recorder::present(uint32_t ms, const uint8_t *pixels, int32_t position) {
    picture p{ms, position, next_serial_++, std::vector<uint8_t>(pixels, pixels + kPictureBytes)};
    last_position_ = position;

    const cue_state state = cue_state_at(position);
    // The first picture always makes a cue; after that, only a change of the part row or the text
    // row does.
    if (!have_state_ || state.part_row != last_state_.part_row ||
        state.text_row != last_state_.text_row)
        cues_.push_back({ms, position, state,
                         cue_changes(have_state_ ? &last_state_ : nullptr, state), p.pixels});
    last_state_ = state;
    have_state_ = true;

    pictures_.push_back(std::move(p));
}

void frame_recorder::audio(const int16_t *frames, size_t count) {
    audio_.insert(audio_.end(), frames, frames + 2 * count);
}

void frame_recorder::end_show(uint32_t end_ms) {
    show_over_ = true;
    // An end already set by --to wins. Otherwise the end is the first frame at or after end_ms,
    // but never before the next frame to be written.
    if (end_frame_ < 0) {
        end_frame_ = frame_at_or_after(end_ms, settings_.fps);
        if (!started() || end_frame_ < next_frame_) end_frame_ = next_frame_;
    }
}

bool frame_recorder::empty_stretch() const {
    return end_frame_ >= 0 && (!started() || end_frame_ <= first_frame_);
}

// The result is the last queued picture shown at or before the frame's time, or null when every
// picture is later, which gives a black frame. For example, at 25 fps frame 3 is at 120 ms: a
// picture at 120 ms counts, one at 121 ms does not.
const frame_recorder::picture *frame_recorder::picture_for(int64_t frame) const {
    const picture *found = nullptr;
    for (const picture &p : pictures_) {
        if (static_cast<int64_t>(p.ms) * settings_.fps > frame * 1000) break;
        found = &p;
    }
    return found;
}

bool frame_recorder::write_frame(const picture *p) {
    // audio_base_ is the audio frame held at audio_[0], so this is an index into the buffer. Each
    // frame's audio goes to the sink before its picture, and a black frame goes out with serial 0.
    const int64_t from = next_frame_ * spf_ - audio_base_;
    if (!sink_->audio(audio_.data() + 2 * from, spf_)) return false;
    audio_written_ += spf_;
    return sink_->frame(p != nullptr ? p->pixels.data() : black_.data(),
                        p != nullptr ? p->serial : 0);
}

bool frame_recorder::pump(uint32_t known_ms) {
    const int fps = settings_.fps;
    while (!done()) {
        const int64_t g = next_frame_;
        // Decided: every presentation up to the frame's time is in.
        if (!show_over_ && g * 1000 > static_cast<int64_t>(known_ms) * fps) break;
        // Its audio is there.
        const int64_t audio_end = audio_base_ + static_cast<int64_t>(audio_.size() / 2);
        if ((g + 1) * spf_ > audio_end) break;

        const picture *p = picture_for(g);
        const int32_t position = p != nullptr ? p->position : -1;
        // A black frame's position of -1 never reaches a given --from; with no --from,
        // first_frame_ is already 0.
        if (!started() && position >= settings_.from) {
            first_frame_ = g;
            start_position_ = position;
            // The start time is the frame's time rounded down to the millisecond.
            start_ms_ = static_cast<uint32_t>(g * 1000 / fps);
            start_pixels_ = p != nullptr ? p->pixels : black_;
        }
        // Reaching --to makes this frame the end; done() is then checked again, before the frame
        // is written.
        if (started() && end_frame_ < 0 && settings_.to >= 0 && position >= settings_.to)
            end_frame_ = g;
        if (done()) break;
        if (started() && !write_frame(p)) return false;
        ++next_frame_;

        // Forget what no later frame can show: pictures older than this frame's, and audio
        // before the next frame's.
        while (pictures_.size() > 1 &&
               static_cast<int64_t>(pictures_[1].ms) * fps <= next_frame_ * 1000)
            pictures_.pop_front();
        const int64_t drop = next_frame_ * spf_ - audio_base_;
        // Audio is trimmed in batches of kAudioTrim frames, so the erase does not shift the buffer
        // on every frame.
        if (drop >= static_cast<int64_t>(kAudioTrim)) {
            audio_.erase(audio_.begin(), audio_.begin() + 2 * drop);
            audio_base_ += drop;
        }
    }
    return true;
}

std::vector<cue> frame_recorder::cues() const {
    std::vector<cue> out;
    if (!started()) return out;
    const int64_t end = end_frame_ >= 0 ? end_frame_ : next_frame_;
    for (const pending_cue &c : cues_) {
        const int64_t g = frame_at_or_after(c.ms, settings_.fps);
        // Cue frames count from the stretch's first frame, and cues that fall outside the stretch
        // are dropped.
        if (g < first_frame_ || g >= end) continue;
        // The stretch's first line tells everything, not only what changed before it.
        out.push_back({g - first_frame_, c.ms, c.position,
                       g == first_frame_ ? cue_changes(nullptr, c.state) : c.changes, c.pixels});
    }
    // When no cue falls on frame 0, a start line is made from the stretch's first picture; a
    // negative position means the stretch opened on black.
    if (out.empty() || out.front().frame != 0) {
        cue start;
        start.frame = 0;
        start.show_ms = start_ms_;
        start.position = start_position_;
        if (start_position_ < 0) {
            start.changes = "black until the first picture";
        } else {
            const cue_state s = cue_state_at(start_position_);
            start.changes = "start: " + cue_changes(nullptr, s);
        }
        start.picture = start_pixels_;
        out.insert(out.begin(), start);
    }
    return out;
}
