// How long one pass of a song is (the rule shared by `nitrate-mod info` and
// `render`), measured on modules built in code. At speed 6 and 125 bpm a row
// is 6 ticks of 882 frames.
#include <gtest/gtest.h>

#include <algorithm>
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

// A song whose four channels slide, loop, stop and play at a channel volume
// above 64 (C80), with every sample byte a multiple of `unit`: the same song
// with unit 1 has every sum of the channels 1/unit as large.
mod_desc busy_song(int unit) {
    mod_desc m = song(2);
    for (int row = 0; row < 64; row += 4) {
        m.patterns[0].set(row, 0, mod_note(24 + row / 4, 1, 0x1, 0x02));
        m.patterns[0].set(row, 1, mod_note(36, 2, 0x4, 0x46));
        m.patterns[0].set(row + 2, 2, mod_note(30, 1, 0x8, row * 4));
        m.patterns[0].set(row + 1, 3, mod_note(28, 2, 0xA, 0x01));
    }
    m.patterns[0].set(9, 2, mod_fx(0xC, 0x80));
    m.samples[0] = mod_sample_data(std::vector<int8_t>(64, static_cast<int8_t>(3 * unit)));
    std::vector<int8_t> saw(600);
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = static_cast<int8_t>((static_cast<int>(i) * 7 % 16 - 8) * unit);
    m.samples.push_back(mod_sample_loop(saw, 100, 400, 64));
    return m;
}

std::vector<int16_t> render_song(const std::vector<uint8_t> &image, int64_t frames, int volume,
                                 mix_wraps *wraps) {
    std::vector<int16_t> out;
    out.reserve(2 * static_cast<size_t>(frames));
    reset_player_globals();
    EXPECT_EQ(modrender_load(image.data(), image.size() - 1), 1);
    const int done = modrender_render(
        frames, volume,
        [](void *ctx, const int16_t *f, int count) {
            static_cast<std::vector<int16_t> *>(ctx)->insert(
                static_cast<std::vector<int16_t> *>(ctx)->end(), f, f + 2 * count);
            return 1;
        },
        &out, nullptr, wraps);
    EXPECT_EQ(done, 1);
    return out;
}

constexpr int kUnit = 16;
const int64_t kSongFrames = 66150; // 12.5 rows: the C80 at row 9 is heard

// The wraps the loud song has at `volume`, from the quiet song's plain 16-bit
// mix: its sums are 1/16 of the loud song's and never leave 16 bits (4
// channels x gain at most 1016 x 8), so 16 times its values are the true sums.
struct true_sums {
    std::vector<int32_t> sums;
    mix_wraps wraps;
};

true_sums loud_sums_from_quiet_song(int volume) {
    static const std::vector<uint8_t> quiet = build_mod(busy_song(1));
    true_sums t;
    for (int16_t v : render_song(quiet, kSongFrames, volume, nullptr)) {
        const int32_t sum = kUnit * v;
        t.sums.push_back(sum);
        t.wraps.samples += sum > 32767 || sum < -32768;
        t.wraps.highest = std::max<int64_t>(t.wraps.highest, sum);
        t.wraps.lowest = std::min<int64_t>(t.wraps.lowest, sum);
    }
    return t;
}

// The wrap count keeps the true sums beside the mix: the output is the plain
// mix's to the byte, every value is its true sum modulo 2^16, and the count
// and the furthest sums are those of the true sums.
TEST(Wraps, TrueSumsExplainEveryMixedValue) {
    const std::vector<uint8_t> loud = build_mod(busy_song(kUnit));
    int64_t wraps_at_252 = 0;
    for (int volume : {0, 20, 64, 128, 200, 252}) {
        SCOPED_TRACE(volume);
        const std::vector<int16_t> plain = render_song(loud, kSongFrames, volume, nullptr);
        mix_wraps w;
        EXPECT_TRUE(render_song(loud, kSongFrames, volume, &w) == plain);
        const true_sums t = loud_sums_from_quiet_song(volume);
        ASSERT_EQ(t.sums.size(), plain.size());
        size_t unexplained = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            unexplained += static_cast<int16_t>(static_cast<uint16_t>(t.sums[i])) != plain[i];
        EXPECT_EQ(unexplained, 0u);
        EXPECT_EQ(w.samples, t.wraps.samples);
        EXPECT_EQ(w.highest, t.wraps.highest);
        EXPECT_EQ(w.lowest, t.wraps.lowest);
        if (volume == 252) wraps_at_252 = w.samples;
    }
    EXPECT_GT(wraps_at_252, 0);
}

// Two channels panned hard left (E80) hold 127 at sample volumes a and b, so
// every left sum is 127 (floor(255 a m / 8064) + floor(255 b m / 8064)) at
// main volume m. Truncation makes the gains fall slower than m, so a volume
// that the rendered sums scaled down would call clean may still wrap: at a 20,
// b 62 the render at 128 sums 41910, which scales to 32742 at 100, but 100
// sums 32893 and wraps; 99 sums 32512.
TEST(Wraps, QuietVolumeWhereTruncatedGainsDoNotScale) {
    const struct {
        int a, b, volume, quiet;
    } cases[] = {{20, 62, 128, 99}, {21, 43, 191, 127}, {39, 61, 89, 81}, {6, 63, 137, 118}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume);
        auto left_sum = [&](int m) { return 127 * (255 * c.a * m / 8064 + 255 * c.b * m / 8064); };
        int by_rule = c.volume - 1;
        while (left_sum(by_rule) > 32767) --by_rule;
        EXPECT_EQ(by_rule, c.quiet);
        mod_desc m;
        m.order = {0};
        m.patterns.resize(1);
        m.patterns[0].set(0, 0, mod_note(24, 1, 0xE, 0x80));
        m.patterns[0].set(0, 1, mod_note(24, 2, 0xE, 0x80));
        const std::vector<int8_t> held(1024, 127);
        m.samples.push_back(mod_sample_loop(held, 0, 512, c.a));
        m.samples.push_back(mod_sample_loop(held, 0, 512, c.b));
        mix_wraps w;
        render_song(build_mod(m), 44100, c.volume, &w);
        EXPECT_EQ(w.samples, 44100);
        EXPECT_EQ(w.highest, left_sum(c.volume));
        EXPECT_EQ(w.quiet_volume, c.quiet);
    }
}

// Kept stretches are bounded: past the limit the count goes on, but the quiet
// volume is left to a render again (-1). Two channels hold 127 hard left at
// volume 64: the left sum is 254 floor(255 x 64 m / 8064), 36830 at main 72
// (wraps), 32766 at 64 (the largest that does not).
TEST(Wraps, GivesUpTheQuietVolumeWhenItWouldKeepTooMuch) {
    const std::vector<int8_t> held(2048, 127);
    mix_channel ch{};
    ch.data = held.data();
    ch.length = 2048;
    ch.loop_on = 1;
    ch.loop_end = 1024;
    ch.volume = 64;
    ch.panning = 0;
    ch.step_int = 1;
    for (size_t limit : {size_t{0}, size_t{1}, size_t{8}}) {
        SCOPED_TRACE(limit);
        mix_wraps w;
        wrap_count count;
        wrap_count_begin(count, &w, 72, true, limit);
        for (int segment = 0; segment < 4; ++segment) {
            mix_channel mixed[2] = {ch, ch};
            std::vector<int64_t> sums(100, 0);
            mix_channel set[2] = {ch, ch};
            sd_mix_channels_wide(set, 2, 72, sums.data(), 100);
            std::vector<int16_t> out(200);
            wrap_count_segment(count, out.data(), sums.data(), 100, 100, mixed, 2);
            EXPECT_EQ(out[0], static_cast<int16_t>(36830 - 65536));
        }
        wrap_count_end(count);
        EXPECT_EQ(w.samples, 400);
        EXPECT_EQ(w.highest, 36830);
        EXPECT_EQ(w.quiet_volume, limit >= 8 ? 64 : -1);
    }
}

// The quiet volume found from one render is the largest volume below the one
// rendered at which the true sums (from the quiet song) never wrap; rendering
// again at the volumes below wraps_from finds the same (tried at every 8th).
TEST(Wraps, QuietVolumeIsTheLargestThatDoesNotWrap) {
    const std::vector<uint8_t> loud = build_mod(busy_song(kUnit));
    std::vector<bool> clean(253);
    for (int volume = 0; volume <= 252; ++volume)
        clean[static_cast<size_t>(volume)] = loud_sums_from_quiet_song(volume).wraps.samples == 0;
    int checked = 0;
    for (int volume = 1; volume <= 252; ++volume) {
        if (clean[static_cast<size_t>(volume)]) continue;
        SCOPED_TRACE(volume);
        int expected = volume - 1;
        while (!clean[static_cast<size_t>(expected)]) --expected;
        mix_wraps w;
        render_song(loud, kSongFrames, volume, &w);
        EXPECT_EQ(w.quiet_volume, expected);
        EXPECT_LT(w.quiet_volume, w.wraps_from);
        EXPECT_LE(w.wraps_from, volume);
        for (int v = w.wraps_from; v <= volume; ++v)
            EXPECT_FALSE(clean[static_cast<size_t>(v)]) << v;
        ++checked;
        if (volume % 8 != 0) continue;
        mix_wraps unknown = w;
        unknown.quiet_volume = -1;
        EXPECT_EQ(modrender_volume_without_wraps(loud.data(), loud.size() - 1, kSongFrames, volume,
                                                 unknown),
                  expected);
    }
    EXPECT_GT(checked, 100);
}

} // namespace
