// From the show's presentations and the device's audio buffers to output frames and samples.
//
// Times are milliseconds since the music started (the first device callback). Output frame g
// shows the picture the show had presented at time g/fps, that is the last one presented at a
// time p with p x fps <= g x 1000, and is paired with audio frames [g x spf, (g + 1) x spf),
// spf = 44100 / fps (a whole number for 25, 30, 50 and 60). A frame is written once both are
// known: every presentation up to its time, and the audio to its end. So the sink receives
// audio and pictures interleaved and in step, and the audio of n frames is exactly n x spf.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sync/engine.h"
#include "tools/capture/cues.h"

constexpr int kCaptureRate = kMzxRate;
// After the last picture, the video holds it for the show's shortest frame: 2 units of 20 ms.
constexpr uint32_t kLastPictureMs = 40;

class capture_sink {
  public:
    virtual ~capture_sink() = default;
    // The next output frame: 320 x 200 grey levels. `serial` is equal for frames that show the
    // same presented picture (0: black, before the first picture).
    virtual bool frame(const uint8_t *picture, uint64_t serial) = 0;
    // The next `count` stereo frames of audio, interleaved left, right.
    virtual bool audio(const int16_t *frames, size_t count) = 0;
};

struct recorder_settings {
    int fps = 50;
    int from = -1; // first frame whose picture has this music position or more; -1: frame 0
    int to = -1;   // the stretch ends before the first frame whose picture has this or more
};

class frame_recorder {
  public:
    frame_recorder(const recorder_settings &settings, capture_sink *sink);

    void present(uint32_t ms, const uint8_t *picture, int32_t position);
    void audio(const int16_t *frames, size_t count);
    // The run jumped: the first audio handed over is audio frame `first` of the show. Call
    // before any audio; `first` must not pass the first frame written.
    void audio_starts_at(int64_t first) { audio_base_ = first; }
    // Every presentation at a time up to `known_ms` has been made: write what is decided.
    // False when the sink failed.
    bool pump(uint32_t known_ms);
    // No more pictures: the video ends at end_ms (the last picture plus kLastPictureMs).
    void end_show(uint32_t end_ms);

    bool done() const { return end_frame_ >= 0 && next_frame_ >= end_frame_; }
    bool started() const { return first_frame_ >= 0; }
    // The show ended before --from was reached, or the stretch came out empty.
    bool empty_stretch() const;
    int64_t first_frame() const { return first_frame_; }
    int64_t frames_written() const { return started() ? next_frame_ - first_frame_ : 0; }
    uint64_t audio_written() const { return audio_written_; }
    int32_t last_position() const { return last_position_; }

    // The cues inside the written stretch, numbered from its first frame, opened by a line at
    // frame 0 that describes the whole state there. Call once done.
    std::vector<cue> cues() const;

  private:
    struct picture {
        uint32_t ms;
        int32_t position;
        uint64_t serial;
        std::vector<uint8_t> pixels;
    };
    struct pending_cue {
        uint32_t ms;
        int32_t position;
        cue_state state;
        std::string changes;
        std::vector<uint8_t> pixels;
    };
    const picture *picture_for(int64_t frame) const;
    bool write_frame(const picture *p);

    recorder_settings settings_;
    capture_sink *sink_;
    uint32_t spf_;
    std::deque<picture> pictures_;
    uint64_t next_serial_ = 1;
    int64_t next_frame_ = 0;
    int64_t first_frame_ = -1;
    int64_t end_frame_ = -1;
    bool show_over_ = false;
    std::vector<int16_t> audio_; // stereo frames from audio_base_ on
    int64_t audio_base_ = 0;     // absolute index of audio_[0]
    uint64_t audio_written_ = 0;
    int32_t last_position_ = -1;
    std::vector<uint8_t> black_;

    bool have_state_ = false;
    cue_state last_state_;
    std::vector<pending_cue> cues_;
    int32_t start_position_ = -1;
    uint32_t start_ms_ = 0;
    std::vector<uint8_t> start_pixels_;
};
