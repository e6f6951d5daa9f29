// From presentations and device buffers to output frames: which picture each frame shows,
// audio exactly frames x 44100 / fps and in step, the --from/--to stretch, the cues.
#include <gtest/gtest.h>

#include <vector>

#include "tools/capture/cues.h"
#include "tools/capture/keys.h"
#include "tools/capture/recorder.h"
#include "tools/capture/scale.h"

namespace {

constexpr size_t kPicture = kSourceWidth * kSourceHeight;
constexpr int kBuffer = 2048;

// Records what the recorder hands over: per frame its serial and first pixel, and all audio.
struct recording_sink : capture_sink {
    std::vector<uint64_t> serials;
    std::vector<uint8_t> first_pixels;
    std::vector<int16_t> audio_left;        // left channel only: the stream index, see feed_audio
    std::vector<size_t> audio_before_frame; // audio frames received before each frame
    bool frame(const uint8_t *picture, uint64_t serial) override {
        serials.push_back(serial);
        first_pixels.push_back(picture[0]);
        audio_before_frame.push_back(audio_left.size());
        return true;
    }
    bool audio(const int16_t *frames, size_t count) override {
        for (size_t i = 0; i < count; ++i) audio_left.push_back(frames[2 * i]);
        return true;
    }
};

// The driver's model of the show: a picture every 40 ms from 40 ms on, device buffers of 2048
// frames due at n x 2048 / 44100 s, the clock advancing one millisecond at a time. Audio frame
// i carries i (mod 2^15) in its left channel, so a test can tell which samples arrived.
struct show_model {
    frame_recorder *rec;
    int64_t buffers = 0;
    uint32_t now = 0;
    void feed_audio() {
        while (buffers * kBuffer * 1000 <= static_cast<int64_t>(now) * 44100) {
            std::vector<int16_t> b(2 * kBuffer);
            for (int i = 0; i < kBuffer; ++i)
                b[2 * i] = static_cast<int16_t>((buffers * kBuffer + i) & 0x7fff);
            rec->audio(b.data(), kBuffer);
            ++buffers;
        }
    }
    // Runs until `last_ms`, presenting at 40, 80, ...; position(ms) gives each picture's.
    template <class F> void run(uint32_t last_ms, F position) {
        std::vector<uint8_t> pic(kPicture);
        for (now = 0; now <= last_ms; ++now) {
            feed_audio();
            if (now > 0) {
                ASSERT_TRUE(rec->pump(now - 1));
            }
            if (now % 40 == 0 && now > 0) {
                pic[0] = static_cast<uint8_t>(now / 40);
                rec->present(now, pic.data(), position(now));
            }
            if (rec->done()) return;
        }
        rec->end_show(last_ms - last_ms % 40 + kLastPictureMs);
        while (!rec->done()) {
            ++now;
            feed_audio();
            ASSERT_TRUE(rec->pump(now - 1));
        }
    }
};

TEST(CaptureRecorder, FrameShowsThePicturePresentedAtItsTime) {
    for (int fps : {25, 30, 50, 60}) {
        recording_sink sink;
        recorder_settings rs;
        rs.fps = fps;
        frame_recorder rec(rs, &sink);
        show_model model{&rec};
        model.run(2000, [](uint32_t) { return 0; });
        const size_t spf = 44100 / fps;
        // The last picture (2000 ms) is held for 40 ms: the video lasts until 2040 ms.
        const size_t frames = (2040 * fps + 999) / 1000;
        ASSERT_EQ(sink.serials.size(), frames) << fps;
        for (size_t g = 0; g < frames; ++g) {
            // Brute force: the last presentation at p <= g / fps seconds, counted 1, 2, ...
            uint64_t want = 0;
            for (uint32_t p = 40; p <= 2000; p += 40)
                if (p * fps <= g * 1000) want = p / 40;
            EXPECT_EQ(sink.serials[g], want) << fps << " fps, frame " << g;
            EXPECT_EQ(sink.first_pixels[g], want) << fps << " fps, frame " << g;
            // Each frame comes after exactly its own audio.
            EXPECT_EQ(sink.audio_before_frame[g], (g + 1) * spf) << fps << " fps, frame " << g;
        }
        ASSERT_EQ(sink.audio_left.size(), frames * spf);
        EXPECT_EQ(rec.audio_written(), frames * spf);
        for (size_t i = 0; i < sink.audio_left.size(); ++i)
            ASSERT_EQ(sink.audio_left[i], static_cast<int16_t>(i & 0x7fff)) << "audio frame " << i;
    }
}

TEST(CaptureRecorder, AtTwentyFiveEveryPictureOnceAtFiftyTwice) {
    for (int fps : {25, 50}) {
        recording_sink sink;
        recorder_settings rs;
        rs.fps = fps;
        frame_recorder rec(rs, &sink);
        show_model model{&rec};
        model.run(4000, [](uint32_t) { return 0; });
        std::vector<int> shown(101, 0);
        for (uint64_t s : sink.serials) ++shown[s];
        for (int i = 1; i <= 100; ++i)
            EXPECT_EQ(shown[i], fps / 25) << fps << " fps, picture " << i;
    }
}

TEST(CaptureRecorder, StretchStartsAndEndsOnMusicPositionsWithItsOwnAudio) {
    // Positions: 100 per second of show time, as if a row took 10 ms.
    const auto position = [](uint32_t ms) { return static_cast<int32_t>(ms / 10); };
    recording_sink sink;
    recorder_settings rs;
    rs.fps = 50;
    rs.from = 1000; // first reached by the picture at 10000 ms
    rs.to = 1200;   // first reached at 12000 ms: the stretch ends before that frame
    frame_recorder rec(rs, &sink);
    show_model model{&rec};
    model.run(20000, position);
    EXPECT_TRUE(rec.done());
    EXPECT_FALSE(rec.empty_stretch());
    EXPECT_EQ(rec.first_frame(), 500);
    ASSERT_EQ(sink.serials.size(), 100u);
    EXPECT_EQ(sink.serials.front(), 250u); // 10000 ms / 40
    EXPECT_EQ(sink.serials.back(), 299u);
    // The audio starts with the first frame's own samples.
    ASSERT_EQ(sink.audio_left.size(), 100u * 882);
    EXPECT_EQ(sink.audio_left.front(), static_cast<int16_t>((500 * 882) & 0x7fff));
    EXPECT_EQ(sink.audio_left.back(), static_cast<int16_t>((600 * 882 - 1) & 0x7fff));
    // The run stopped once the stretch was done, long before the show's end.
    EXPECT_LT(model.now, 12100u);

    const std::vector<cue> cues = rec.cues();
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.front().frame, 0);
    EXPECT_EQ(cues.front().position, 1000);
    // The first line describes the whole state, not just what changed at 1000.
    EXPECT_EQ(cues.front().changes, cue_changes(nullptr, cue_state_at(1000)));
    for (const cue &c : cues) {
        EXPECT_GE(c.position, 1000);
        EXPECT_LT(c.position, 1200);
        EXPECT_EQ(c.frame, static_cast<int64_t>((c.show_ms * 50 + 999) / 1000) - 500);
    }
}

TEST(CaptureRecorder, ShowEndingBeforeTheStretchIsAnEmptyStretch) {
    recording_sink sink;
    recorder_settings rs;
    rs.from = 1800;
    frame_recorder rec(rs, &sink);
    show_model model{&rec};
    model.run(1000, [](uint32_t ms) { return static_cast<int32_t>(ms / 10); });
    EXPECT_TRUE(rec.done());
    EXPECT_TRUE(rec.empty_stretch());
    EXPECT_TRUE(sink.serials.empty());
    EXPECT_TRUE(sink.audio_left.empty());
}

TEST(CaptureCues, RowsThatTakeEffectAndWhatTheyChange) {
    // Positions as the frames saw them: 1101 and 1102 each begin a row (osat 35 and 36 restart
    // clip 1); no frame reads 1103, but the frame that reads 1104 selects that row (key 1103),
    // so it takes effect there.
    recording_sink sink;
    recorder_settings rs;
    rs.fps = 25;
    frame_recorder rec(rs, &sink);
    const int32_t positions[] = {1056, 1100, 1100, 1101, 1102, 1104, 1105, 1112};
    std::vector<uint8_t> pic(kPicture, 0);
    uint32_t ms = 40;
    for (int32_t p : positions) {
        rec.present(ms, pic.data(), p);
        ms += 40;
    }
    rec.end_show(ms);
    std::vector<int16_t> silence(2 * 44100, 0);
    rec.audio(silence.data(), 44100);
    ASSERT_TRUE(rec.pump(ms));
    ASSERT_TRUE(rec.done());
    const std::vector<cue> cues = rec.cues();
    std::vector<int32_t> seen;
    for (const cue &c : cues) seen.push_back(c.position);
    // Frame 0 is black (before the first picture), then one cue per row change.
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 1056, 1100, 1101, 1102, 1104, 1112}));
    EXPECT_EQ(cues[0].changes, "black until the first picture");
    EXPECT_EQ(cues[1].frame, 1);
    EXPECT_NE(cues[1].changes.find("clip 0 at 0.50"), std::string::npos) << cues[1].changes;
    EXPECT_NE(cues[2].changes.find("clip 1 at 0.80"), std::string::npos) << cues[2].changes;
    EXPECT_NE(cues[2].changes.find("text 0 at 0,0"), std::string::npos) << cues[2].changes;
    EXPECT_NE(cues[3].changes.find("restart clip"), std::string::npos) << cues[3].changes;
    EXPECT_EQ(cues[3].changes.find("clip 1 at"), std::string::npos) << "clip did not change";
    EXPECT_NE(cues[6].changes.find("text 8 at 100,20"), std::string::npos) << cues[6].changes;
    const std::string sheet = cue_sheet_text(cues, 25);
    EXPECT_NE(sheet.find("\n4\t0:00.160\t160\t1101\t"), std::string::npos) << sheet;
}

TEST(CaptureCues, DescriptionsOfKnownRows) {
    const struct {
        int32_t position;
        const char *text;
    } cases[] = {
        {0, "clip 7 at 0.20, no tunnel, no filters, no text"},
        {200, "clip 2 at 1.00, tunnel (threshold 10), no filters, no text"},
        {1200, "clip 8 at 0.80, tunnel (threshold 100), no filters, no text"},
        {1600, "clip 1 at 0.80, no tunnel, blocks, blocks mark, text 0 at 0,0"},
        {1741, "clip 0 at 1.50, no tunnel, blocks, reverse, no text"},
        {1800,
         "clip 0 at 1.50, no tunnel, film strip, film speed 0.10, film timing + reverse, no text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cue_changes(nullptr, cue_state_at(c.position)), c.text) << c.position;
    EXPECT_EQ(cue_time(145678), "2:25.678");
}

TEST(CaptureCues, ContactSheetHasOneTilePerCue) {
    std::vector<cue> cues(7);
    for (int i = 0; i < 7; ++i) {
        cues[i].frame = i * 10;
        cues[i].position = 100 * i;
        cues[i].picture.assign(kPicture, static_cast<uint8_t>(30 * i + 10));
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    contact_sheet(cues, 50, &px, &w, &h);
    ASSERT_EQ(static_cast<size_t>(w) * h, px.size());
    EXPECT_EQ(w, kContactColumns * (320 + 4) + 4);
    EXPECT_EQ(h, 2 * (200 + 16 + 4) + 4);
    // Tile i's top-left pixel carries its picture.
    for (int i = 0; i < 7; ++i) {
        const int x = 4 + (i % kContactColumns) * 324, y = 4 + (i / kContactColumns) * 220;
        EXPECT_EQ(px[static_cast<size_t>(y) * w + x], 30 * i + 10) << i;
    }
}

TEST(CaptureKeys, ScriptLines) {
    std::vector<key_press> keys;
    std::string error;
    ASSERT_TRUE(parse_key_script("# comment\n\n13000 Space\n12500 return # restart\n"
                                 "12500 F4\n20000 282\n  30000   escape  \n",
                                 &keys, &error))
        << error;
    const std::vector<std::pair<uint32_t, int>> want = {
        {12500, 13}, {12500, 285}, {13000, 32}, {20000, 282}, {30000, 27}};
    ASSERT_EQ(keys.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(keys[i].ms, want[i].first) << i;
        EXPECT_EQ(keys[i].code, want[i].second) << i;
    }
    const struct {
        const char *text, *error;
    } bad[] = {{"100\n", "line 1: a time needs a key"},
               {"\n100 f5\n", "line 2: unknown key 'f5'"},
               {"-5 up\n", "not a time"},
               {"1.5s up\n", "not a time"},
               {"100 up down\n", "unexpected 'down'"}};
    for (const auto &b : bad) {
        EXPECT_FALSE(parse_key_script(b.text, &keys, &error)) << b.text;
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
}

} // namespace
