// Jumps and snapshots against a straight run of the real show at the capture's cadence: a state
// put back plays on byte for byte (pictures and sound) like the run that never stopped, and a
// jump lands on the straight run's picture and sound, with or without checkpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "data/catalogue.h"
#include "demo/jump.h"
#include "demo/show.h"
#include "demo/start.h"
#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/support/tool_support.h"

namespace {

uint64_t picture_hash(const unsigned char *p) {
    return p != nullptr ? test_support::fnv1a(p, kFrameBytes) : 0;
}

// Everything the straight run showed and played.
struct straight_run {
    std::vector<uint64_t> pictures; // hash of picture k at k - 1
    std::vector<int32_t> positions;
    std::vector<int32_t> part_starts; // pictures at which a start-of-part action ran
    std::vector<int16_t> audio;       // interleaved, from the music's start
};

void collect(void *ctx, const int16_t *frames, int count) {
    auto *audio = static_cast<std::vector<int16_t> *>(ctx);
    audio->insert(audio->end(), frames, frames + 2 * count);
}

struct jump_world {
    straight_run run;
};

jump_world *world() {
    static std::unique_ptr<jump_world> w;
    if (w) return w.get();
    w.reset(new jump_world);
    // The start-up of the capture: no device, the music loaded and started at clock 0.
    static uint32_t zero = 0;
    static const mzx_platform still = mzx_virtual_platform(&zero);
    mzx_set_platform(&still);
    show_build_tables();
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    if (!mzx_get(formula3)) return nullptr;
    mzx_start(kMzxScreenRate);
    show_jump_init();

    straight_run &r = w->run;
    show_cadence c;
    show_cadence_listen(collect, &r.audio);
    show_jump_to_frame(0, true, &c);
    int32_t last_part = show_state().last_part_row;
    while (!c.ended) {
        show_cadence_frame(&c);
        r.pictures.push_back(picture_hash(c.picture));
        r.positions.push_back(c.position);
        if (show_state().last_part_row != last_part) r.part_starts.push_back(c.frames);
        last_part = show_state().last_part_row;
    }
    // A little sound past the last picture, for jumps near the end.
    show_cadence_audio(&c, c.now + 200);
    show_cadence_listen(nullptr, nullptr);
    return w.get();
}

// The sound from the engine's state on: `frames` audio frames rendered as a device would.
std::vector<int16_t> play_on(int frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    for (int off = 0; off < frames; off += kMzxBufferFrames)
        mzx_render(out.data() + 2 * off, std::min(kMzxBufferFrames, frames - off), 0);
    return out;
}

// Moments to test: around the starts of parts whose triggers act, and a seeded spread.
std::vector<uint32_t> moments(const straight_run &r, bool parts, int spread, uint32_t seed) {
    std::vector<uint32_t> ms;
    for (size_t i = 0; parts && i < r.part_starts.size(); ++i) {
        const uint32_t at = static_cast<uint32_t>(r.part_starts[i]) * kCadenceFrameMs;
        ms.push_back(at);     // the part's first picture
        ms.push_back(at - 1); // the picture before it, a millisecond before the next
    }
    std::mt19937 gen(seed);
    const uint32_t last = static_cast<uint32_t>(r.pictures.size()) * kCadenceFrameMs;
    std::uniform_int_distribution<uint32_t> any(0, last);
    for (int i = 0; i < spread; ++i) ms.push_back(any(gen));
    ms.push_back(0);
    ms.push_back(kCadenceFrameMs);
    ms.push_back(last); // the show's last picture
    return ms;
}

void expect_lands(const straight_run &r, uint32_t ms, const char *how) {
    SCOPED_TRACE(testing::Message() << how << " to ms " << ms);
    const show_moment m = show_moment_at_ms(ms);
    show_cadence at;
    ASSERT_TRUE(show_jump(m, &at));
    ASSERT_EQ(at.frames, m.frame);
    if (m.frame == 0) {
        EXPECT_EQ(at.picture, nullptr);
    } else {
        EXPECT_EQ(picture_hash(at.picture), r.pictures[m.frame - 1]);
        EXPECT_EQ(mzx_position(), r.positions[m.frame - 1]);
    }
    constexpr int kHeard = 3 * kMzxBufferFrames + 100;
    const size_t from = 2 * static_cast<size_t>(m.sample);
    ASSERT_LE(from + 2 * kHeard, r.audio.size());
    const std::vector<int16_t> heard = play_on(kHeard);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), r.audio.begin() + from))
        << "the sound after the jump differs from the straight run's";
}

TEST(Jump, ASnapshotPutBackPlaysOnLikeTheStraightRun) {
    jump_world *w = world();
    ASSERT_NE(w, nullptr);
    const straight_run &r = w->run;
    ASSERT_GT(r.part_starts.size(), 4u);
    // Just before parts whose start acts, in the middle of one, and one picture in.
    std::vector<int32_t> at = {1, static_cast<int32_t>(r.pictures.size() / 2)};
    for (size_t i = 0; i < r.part_starts.size(); i += 3) at.push_back(r.part_starts[i] - 2);
    constexpr int kPictures = 30;
    for (int32_t f : at) {
        SCOPED_TRACE(testing::Message() << "snapshot after picture " << f);
        show_cadence c;
        show_jump_to_frame(f, false, &c);
        auto snap = std::make_unique<show_snapshot>();
        show_snapshot_take(snap.get());
        const show_cadence kept = c;
        // Play on, then put the snapshot back and play the same stretch again.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                show_snapshot_put(*snap);
                c = kept;
            }
            std::vector<int16_t> audio;
            show_cadence_listen(collect, &audio);
            for (int i = 0; i < kPictures && !c.ended; ++i) {
                show_cadence_frame(&c);
                ASSERT_EQ(picture_hash(c.picture), r.pictures[c.frames - 1])
                    << "pass " << pass << ", picture " << c.frames;
            }
            show_cadence_listen(nullptr, nullptr);
            const size_t from = 2 * static_cast<size_t>(kept.buffers) * kMzxBufferFrames;
            ASSERT_LE(from + audio.size(), r.audio.size());
            EXPECT_TRUE(std::equal(audio.begin(), audio.end(), r.audio.begin() + from))
                << "pass " << pass << ": the sound differs";
        }
    }
}

TEST(Jump, LandsOnTheStraightRunsPictureAndSound) {
    jump_world *w = world();
    ASSERT_NE(w, nullptr);
    const straight_run &r = w->run;
    // From the start state alone, then from checkpoints.
    for (uint32_t ms : moments(r, false, 4, 7)) expect_lands(r, ms, "from the start");
    ASSERT_TRUE(show_checkpoints_build(50));
    const show_checkpoint_figures f = show_checkpoints();
    EXPECT_EQ(f.frames, static_cast<int32_t>(r.pictures.size()));
    EXPECT_EQ(f.count, (f.frames - 1) / 50 + 1);
    for (uint32_t ms : moments(r, true, 40, 11)) expect_lands(r, ms, "from a checkpoint");
    // A moment past the last picture is refused.
    show_cadence at;
    EXPECT_FALSE(show_jump(
        show_moment_at_ms(static_cast<uint32_t>(r.pictures.size() + 1) * kCadenceFrameMs), &at));
    show_checkpoints_free();
}

TEST(Jump, APositionNamesTheFirstPictureThatReachesIt) {
    jump_world *w = world();
    ASSERT_NE(w, nullptr);
    const straight_run &r = w->run;
    // Each position against the straight run's own list; with and without checkpoints.
    const int32_t last = r.positions.back();
    const int32_t cases[] = {0, 1, 100, 101, 1040, 1740, kLastPosition, last, last + 1};
    for (int built = 0; built < 2; ++built) {
        if (built) {
            ASSERT_TRUE(show_checkpoints_build(100));
        }
        for (int32_t p : cases) {
            SCOPED_TRACE(testing::Message() << "position " << p << (built ? " (checkpoints)" : ""));
            size_t k = 0;
            while (k < r.positions.size() && r.positions[k] < p) ++k;
            show_moment m{};
            const bool found = show_moment_at_position(p, &m);
            ASSERT_EQ(found, k < r.positions.size());
            if (!found) continue;
            EXPECT_EQ(m.frame, static_cast<int32_t>(k + 1));
            EXPECT_EQ(m.ms, (k + 1) * kCadenceFrameMs);
            EXPECT_EQ(m.sample, static_cast<int64_t>(k + 1) * kCadenceFrameAudio);
        }
    }
    show_checkpoints_free();
}

} // namespace
