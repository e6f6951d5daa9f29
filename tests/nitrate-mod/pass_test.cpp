// How long one pass of a song is (the rule shared by `nitrate-mod info` and
// `render`), measured on modules built in code. At speed 6 and 125 bpm a row
// is 6 ticks of 882 frames.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"
#include "tools/nitrate-mod/modrender.h"

namespace {

constexpr int64_t kTick = 882;
constexpr int64_t kRow = 6 * kTick;

mod_desc song(int positions) {
    mod_desc m;
    m.order.assign(static_cast<size_t>(positions), 0);
    m.patterns.resize(1);
    m.patterns[0].set(0, 0, mod_note(24, 1));
    m.samples.push_back(mod_sample_data(std::vector<int8_t>(64, 50)));
    return m;
}

struct pass_case {
    const char *name;
    mod_desc module;
    int passes;
    int64_t frames;
    pass_end end;
    int end_songpos, end_row; // where the next pass would start (row_played_again)
    int passes_done;
};

mod_desc with(mod_desc m, int pattern, int row, int channel, mod_cell cell) {
    if (static_cast<int>(m.patterns.size()) <= pattern) m.patterns.resize(pattern + 1);
    m.patterns[static_cast<size_t>(pattern)].set(row, channel, cell);
    return m;
}

mod_desc ordered(mod_desc m, std::vector<int> order, int restart = 0) {
    m.order = std::move(order);
    m.restart = restart;
    return m;
}

TEST(SongPass, EndsWhereTheSongWouldGoBackToARowAlreadyPlayed) {
    const std::vector<pass_case> cases = {
        {"wrap after the last position", song(2), 1, 128 * kRow, pass_end::row_played_again, 0, 0,
         1},
        {"a one-position song wraps onto itself", song(1), 1, 64 * kRow, pass_end::row_played_again,
         0, 0, 1},
        {"the second pass starts at the restart position", ordered(song(3), {0, 0, 0}, 1), 2,
         (192 + 128) * kRow, pass_end::row_played_again, 1, 0, 2},
        {"a backward jump ends the pass",
         ordered(with(song(3), 1, 10, 1, mod_fx(0xB, 1)), {0, 0, 1}), 1, (128 + 11) * kRow,
         pass_end::row_played_again, 1, 0, 1},
        {"a jump to the position playing now ends the pass",
         ordered(with(song(2), 1, 5, 2, mod_fx(0xB, 1)), {0, 1}), 1, (64 + 6) * kRow,
         pass_end::row_played_again, 1, 0, 1},
        {"a forward jump skips positions",
         ordered(with(song(3), 1, 5, 0, mod_fx(0xB, 2)), {1, 0, 0}), 1, (6 + 64) * kRow,
         pass_end::row_played_again, 0, 0, 1},
        {"a backward jump to a position not yet played goes on",
         ordered(with(with(song(4), 1, 3, 0, mod_fx(0xB, 2)), 2, 3, 0, mod_fx(0xB, 1)),
                 {1, 0, 2, 0}),
         1, (4 + 4 + 64) * kRow, pass_end::row_played_again, 2, 0, 1},
        {"a pattern break lands in the next position", with(song(2), 0, 5, 3, mod_fx(0xD, 0x10)), 1,
         (6 + 54) * kRow, pass_end::row_played_again, 0, 0, 1},
        {"a pattern loop replays rows without ending the pass",
         with(with(song(1), 0, 16, 2, mod_fx(0xE, 0x60)), 0, 20, 2, mod_fx(0xE, 0x62)), 1,
         (64 + 10) * kRow, pass_end::row_played_again, 0, 0, 1},
        {"a pattern delay lengthens its row", with(song(1), 0, 0, 1, mod_fx(0xE, 0xE2)), 1,
         (64 + 2) * kRow, pass_end::row_played_again, 0, 0, 1},
        {"tick lengths follow the tempo (32 bpm: 3445 frames)",
         with(song(1), 0, 0, 1, mod_fx(0xF, 0x20)), 1, 64 * 6 * 3445, pass_end::row_played_again, 0,
         0, 1},
        {"speed 0 ends after the tick that set it, and no pass follows",
         with(song(2), 0, 2, 1, mod_fx(0xF, 0)), 3, 2 * kRow + kTick, pass_end::speed_zero, 0, 0,
         1},
    };
    for (const pass_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_player_globals();
        const std::vector<uint8_t> bytes = build_mod(c.module);
        ASSERT_EQ(modrender_load(bytes.data(), bytes.size()), 1);
        const song_span span = modrender_measure(c.passes);
        EXPECT_EQ(span.frames, c.frames) << "rows: " << static_cast<double>(span.frames) / kRow;
        EXPECT_EQ(span.end, c.end);
        EXPECT_EQ(span.passes, c.passes_done);
        if (c.end == pass_end::row_played_again) {
            EXPECT_EQ(span.end_songpos, c.end_songpos);
            EXPECT_EQ(span.end_row, c.end_row);
        }
    }
}

TEST(SongPass, MeasuringStopsAtTheCap) {
    // Speed 31 at 32 bpm with a 15-fold pattern delay on every row makes each
    // row 16 x 31 ticks of 3445 frames (38.7 s); two nested 15-fold pattern
    // loops play the pattern 256 times: about 176 hours in one pass.
    mod_desc m = song(1);
    m.patterns[0].set(1, 1, mod_fx(0xF, 0x1F)).set(1, 2, mod_fx(0xF, 0x20));
    m.patterns[0].set(0, 0, mod_fx(0xE, 0x60)).set(62, 0, mod_fx(0xE, 0x6F)); // inner loop
    m.patterns[0].set(0, 2, mod_fx(0xE, 0x60)).set(63, 2, mod_fx(0xE, 0x6F)); // outer loop
    for (int row = 0; row < 64; ++row) m.patterns[0].set(row, 3, mod_fx(0xE, 0xEF));
    const std::vector<uint8_t> bytes = build_mod(m);
    ASSERT_EQ(modrender_load(bytes.data(), bytes.size()), 1);
    const song_span span = modrender_measure(1);
    EXPECT_EQ(span.end, pass_end::length_cap);
    EXPECT_GE(span.frames, kModMaxPassFrames);
    EXPECT_LT(span.frames, kModMaxPassFrames + 3445);
}

// The wrap count mixes every channel's part again beside the real mix: taken
// modulo 2^16 its true sums must be exactly what the mixer wrote, on a song
// with slides, loops and one-shots at every main volume, and wraps are found
// at the loudest.
TEST(Wraps, TrueSumsExplainEveryMixedValue) {
    mod_desc m = song(2);
    for (int row = 0; row < 64; row += 4) {
        m.patterns[0].set(row, 0, mod_note(24 + row / 4, 1, 0x1, 0x02));
        m.patterns[0].set(row, 1, mod_note(36, 2, 0x4, 0x46));
        m.patterns[0].set(row + 2, 2, mod_note(30, 1, 0x8, row * 4));
        m.patterns[0].set(row + 1, 3, mod_note(28, 2, 0xA, 0x01));
    }
    std::vector<int8_t> saw(600);
    for (size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<int8_t>(i * 7 % 256 - 128);
    m.samples.push_back(mod_sample_loop(saw, 100, 400, 64));
    const std::vector<uint8_t> image = build_mod(m);
    const int64_t frames = 3 * 44100;
    int64_t wraps_at_252 = 0;
    for (int volume : {0, 20, 64, 128, 200, 252}) {
        SCOPED_TRACE(volume);
        reset_player_globals();
        ASSERT_EQ(modrender_load(image.data(), image.size() - 1), 1);
        mix_wraps w;
        ASSERT_EQ(modrender_render(
                      frames, volume, [](void *, const int16_t *, int) { return 1; }, nullptr,
                      nullptr, &w),
                  1);
        EXPECT_EQ(w.unexplained, 0);
        EXPECT_GE(w.highest, 0);
        EXPECT_LE(w.lowest, 0);
        EXPECT_EQ(w.samples != 0, w.highest > 32767 || w.lowest < -32768);
        if (volume == 0) {
            EXPECT_EQ(w.highest, 0);
            EXPECT_EQ(w.lowest, 0);
        }
        if (volume == 252) wraps_at_252 = w.samples;
    }
    EXPECT_GT(wraps_at_252, 0);
}

} // namespace
