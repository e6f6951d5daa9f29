// A synthetic module that uses every effect command, played by the replay
// engine and mixed by the software mixer, tick by tick, exactly as the sync
// engine's callback cuts a stream: pt_play, then the tick's frames.
//
// The hash pins the whole output; what makes the pinned output right are the
// checks of its parts against their rules written out plainly: every effect
// command tick by tick (commands_test.cpp) and the row, pattern and song logic
// (replay_test.cpp) of the replay engine, and the mixer against straightforward
// per-frame rules (Mixer.ChannelLoopMatchesStraightforwardRules,
// Mixer.GainsFromVolumePanningAndMainVolume, Mixer.SegmentsJoinSeamlessly).
// This test adds that the parts, played together, stay as they are.
//
// The same run is also traced tick by tick (golden_trace.txt): the song
// position, row and tick, and for each channel the sample, period, volume and
// panning the player last sent through the driver table and the mixer's play
// position after the tick. The hash says that something changed; the trace
// says at which tick, in which channel and in which field.
//
// When a change to the player or the mixer
// alters it on purpose, check the new behaviour by other tests first, then
// run this test alone (`player_tests --gtest_filter=Golden.*`): the failure
// message prints the new hash and NITRATE_GOLDEN_WAV=<file> writes the render
// as a WAV file to listen to. Put the printed value in kGoldenHash, and write
// the trace again: from the source folder, run
//   build/player_tests --gtest_filter=Golden.*
// with NITRATE_GOLDEN_TRACE_WRITE=tests/player/golden_trace.txt in the
// environment (the same command writes the same bytes on every run).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "player/random.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/tool_support.h"
#include "tools/output/writers.h"

namespace {

constexpr uint64_t kGoldenHash = 0x7094300ffe1e6546ULL;
constexpr int kTicks = 1500;
constexpr int kRate = kMixDefaultRate;

// Frames per tick for a tempo, as the sync engine sizes ticks: rate x 125 / (tempo x 50), 882 at
// 125 beats per minute.
int frames_per_tick(int tempo) {
    return kRate * 125 / (tempo * 50);
}

// Over the samples as little-endian bytes, as a WAV file holds them.
uint64_t fnv1a(const std::vector<int16_t> &v) {
    std::vector<uint8_t> bytes;
    for (int16_t s : v) {
        const uint16_t u = static_cast<uint16_t>(s);
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return test_support::fnv1a(bytes.data(), bytes.size());
}

// The render as a WAV file to listen to (NITRATE_GOLDEN_WAV=FILE), through the tools' writer.
void write_wav(const char *path, const std::vector<int16_t> &pcm) {
    static_assert(kRate == kWavRate, "the writer's rate");
    wav_writer w;
    if (!w.open(path, path, pcm.size() / 2) || !w.write(pcm.data(), pcm.size() / 2) || !w.close())
        ADD_FAILURE() << w.error();
}

std::vector<int8_t> wave(int n, double cycles, double amp, bool square = false) {
    std::vector<int8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = std::sin(2 * M_PI * cycles * i / n);
        if (square) v = v >= 0 ? 1 : -1;
        b[static_cast<size_t>(i)] = static_cast<int8_t>(std::lround(amp * v));
    }
    return b;
}

std::vector<int8_t> noise(int n) {
    std::vector<int8_t> b(static_cast<size_t>(n));
    uint32_t x = 2463534242u;
    for (int8_t &s : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        s = static_cast<int8_t>(x >> 24);
    }
    return b;
}

mod_desc every_command() {
    mod_desc d;
    d.title = "every command";
    d.order = {0, 1, 2};
    d.restart = 0;
    d.patterns.resize(3);
    d.samples.push_back(mod_sample_loop(wave(512, 8, 100), 0, 512, 64));       // 1: loops over all
    d.samples.push_back(mod_sample_loop(wave(256, 4, 90, true), 64, 128, 50)); // 2: inner loop
    d.samples.push_back(mod_sample_data(noise(3000), 40, 0));                  // 3: one-shot
    d.samples.push_back(mod_sample_loop(wave(64, 1, 120), 32, 32, 64));        // 4: loop to the end
    d.samples.back().finetune_byte = 0x0D;                                     // finetune -3
    d.samples.push_back(mod_sample_data(wave(200, 3, 127), 64, 5));            // 5: one-shot

    mod_pattern &a = d.patterns[0];
    a.set(0, 0, mod_note(24, 1)).set(0, 1, mod_note(36, 2)).set(0, 2, mod_note(40, 3));
    a.set(0, 3, mod_note(48, 4, 0xF, 5));
    a.set(2, 0, mod_fx(0x0, 0x47)).set(2, 1, mod_fx(0xC, 0x30));
    a.set(4, 0, mod_note(36, 0, 0x1, 0x05)).set(4, 1, mod_fx(0xA, 0x04));
    a.set(6, 0, mod_fx(0x2, 0x06)).set(6, 1, mod_fx(0xA, 0x40)).set(6, 3, mod_fx(0x8, 0x20));
    a.set(8, 0, mod_note(24, 0, 0x3, 0x08)).set(8, 1, mod_fx(0xE, 0xA0));
    a.set(9, 1, mod_fx(0xE, 0xB0))
        .set(9, 2, mod_period(0, 5)); // sample switched under the position
    a.set(10, 0, mod_fx(0x3, 0x00)).set(10, 3, mod_note(50, 0, 0x9, 0x00));
    a.set(12, 0, mod_fx(0xE, 0x31)).set(12, 1, mod_fx(0x7, 0x33));
    a.set(13, 0, mod_note(30, 0, 0x3, 0x10)).set(13, 1, mod_fx(0x7, 0x00));
    a.set(14, 1, mod_fx(0xE, 0x71)).set(15, 1, mod_fx(0x7, 0x44));
    a.set(16, 0, mod_fx(0x4, 0x4A)).set(16, 2, mod_note(44, 3, 0x9, 0x04));
    a.set(18, 0, mod_fx(0x4, 0x00)).set(20, 0, mod_fx(0xE, 0x42)).set(20, 1, mod_fx(0xE, 0x73));
    a.set(21, 0, mod_fx(0x6, 0x02)).set(21, 1, mod_fx(0x7, 0x22));
    a.set(24, 0, mod_note(28, 1, 0x5, 0x03)).set(24, 2, mod_note(33, 3, 0xE, 0xC3));
    a.set(26, 0, mod_fx(0xE, 0x1F)).set(27, 0, mod_fx(0xE, 0x21)).set(28, 0, mod_fx(0xE, 0x53));
    a.set(29, 0, mod_fx(0x0, 0x37)).set(30, 1, mod_fx(0x8, 0xC0)).set(30, 2, mod_fx(0xE, 0x8E));
    a.set(32, 1, mod_note(38, 2, 0x9, 0x01)).set(32, 2, mod_note(45, 3, 0xE, 0x93));
    a.set(34, 0, mod_note(26, 1, 0xE, 0xD2)).set(34, 3, mod_note(60, 4, 0xE, 0xC9));
    a.set(36, 0, mod_fx(0xE, 0x60)).set(36, 1, mod_note(31, 2)).set(37, 2, mod_note(47, 5));
    a.set(38, 0, mod_fx(0xE, 0x61)).set(38, 3, mod_fx(0xE, 0x00));
    a.set(40, 0, mod_fx(0xE, 0xE1)).set(40, 1, mod_fx(0xA, 0x01));
    a.set(42, 3, mod_fx(0xF, 0x04)).set(44, 3, mod_fx(0xF, 0x96));
    a.set(46, 0, mod_note(24, 1, 0x4, 0x8C)).set(46, 1, mod_fx(0xE, 0x43));
    a.set(47, 0, mod_fx(0x4, 0x00)).set(48, 2, mod_note(70, 3, 0x0, 0xFF)); // arpeggio past 84
    a.set(50, 0, mod_fx(0xE, 0xF5)).set(50, 1, mod_fx(0xE, 0x05));
    a.set(52, 0, mod_note(72, 1, 0x1, 0xFF)).set(53, 0, mod_fx(0x1, 0xFF)); // down to 27
    a.set(54, 0, mod_note(0, 1, 0x2, 0xFF)).set(55, 0, mod_fx(0x2, 0xFF));  // up to 3628
    a.set(60, 3, mod_fx(0xD, 0x05));

    mod_pattern &b = d.patterns[1];
    b.set(5, 0, mod_note(24, 1, 0xF, 0x03)).set(5, 1, mod_note(29, 2)).set(5, 2, mod_note(36, 3));
    b.set(5, 3, mod_note(43, 4, 0xF, 0x7D));
    b.set(8, 1, mod_fx(0xF, 0x01)).set(9, 1, mod_fx(0xF, 0x06)); // one row at speed 1
    b.set(12, 2, mod_fx(0xB, 0x02));
    mod_pattern &c = d.patterns[2];
    c.set(0, 0, mod_note(24, 1, 0xD, 0x70)); // break beyond row 63: next position at row 0
    return d;
}

// What one play of the module gives: the PCM, the furthest music position and,
// when traced, one line per tick.
struct golden_run {
    std::vector<int16_t> pcm;
    int max_position = 0;
    std::vector<std::string> trace;
};

// What the player last sent to the driver for one channel.
struct sent_state {
    int64_t sample = 0, period = 0, volume = 0, panning = 0;
};

// The driver calls of one tick, applied channel by channel to what was sent before.
void apply_calls(const std::vector<sd_call> &log, std::vector<sent_state> &sent) {
    int channel = -1;
    for (const sd_call &c : log) {
        if (c.op == sd_op::selectchannel) {
            channel = static_cast<int>(c.args[0]);
            continue;
        }
        if (channel < 0 || channel >= static_cast<int>(sent.size())) continue;
        sent_state &s = sent[static_cast<size_t>(channel)];
        if (c.op == sd_op::setsample) s.sample = c.args[0];
        if (c.op == sd_op::setamigaperiod) s.period = c.args[0];
        if (c.op == sd_op::setvolume) s.volume = c.args[0];
        if (c.op == sd_op::setpanning) s.panning = c.args[0];
    }
}

// Plays kTicks ticks. Traced, the driver table is the recording fake passing every call on to
// the mixer, so the sound is the same as through the mixer's own table.
golden_run play_every_command(bool traced) {
    golden_run run;
    std::vector<uint8_t> image = build_mod(every_command());
    if (traced)
        fake_driver_install(true);
    else
        sd_mix_setfunctions();
    sd_mix_init(kRate, 2048);
    sd_setmainvolume(64);
    reset_player_globals();
    if (pt_takemod(image.data()) != 1) {
        ADD_FAILURE() << pt_errorstr;
        return run;
    }
    // The random waveform draws from the show's generator: start it from
    // its documented initial state so the test does not depend on order.
    pt_srand(1);
    pt_init();

    std::vector<sent_state> sent(static_cast<size_t>(pt_channels));
    for (int t = 0; t < kTicks; ++t) {
        if (traced) fake_driver_clear();
        pt_play();
        run.max_position = std::max(run.max_position, pt_songpos * 100 + pt_rowcount);
        const int frames = frames_per_tick(pt_bpmtempo);
        const size_t at = run.pcm.size();
        run.pcm.resize(at + 2 * static_cast<size_t>(frames), 0);
        sd_mix_stereo(run.pcm.data() + at, frames);
        if (!traced) continue;
        apply_calls(fake_driver_log(), sent);
        std::ostringstream line;
        line << t << ' ' << pt_songpos << ' ' << pt_rowcount << ' ' << pt_vbcount;
        for (int c = 0; c < pt_channels; ++c) {
            const sent_state &s = sent[static_cast<size_t>(c)];
            line << " | " << s.sample << ' ' << s.period << ' ' << s.volume << ' ' << s.panning
                 << ' ' << mix_realchannels[c].pos_int;
        }
        run.trace.push_back(line.str());
    }
    if (traced) sd_mix_setfunctions(); // leave no recording fake behind for later tests
    return run;
}

const char *const kTraceHeader[] = {
    "# Golden.EveryCommandTickByTick: the every-command module, one line per tick.",
    "# Columns: tick number, song position, row, tick within the row; then for each channel,",
    "# after a '|': sample, period, volume and panning last sent through the driver table,",
    "# and the mixer's integer play position (bytes into the sample) after the tick's frames.",
    "# Written, from the source folder, by: build/player_tests --gtest_filter=Golden.*",
    "# with NITRATE_GOLDEN_TRACE_WRITE=tests/player/golden_trace.txt in the environment.",
    "# Its check: the same run's PCM hash (kGoldenHash in golden_test.cpp) and the command,",
    "# row and mixer tests that make that hash right.",
};

const char *const kChannelFields[] = {"sample", "period", "volume", "panning", "play position"};

std::vector<std::string> split_words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        if (w != "|") words.push_back(w);
    return words;
}

// The first difference of two trace lines in words: which field of which channel, or of the
// song's position.
std::string describe_difference(const std::string &want, const std::string &got) {
    const std::vector<std::string> a = split_words(want), b = split_words(got);
    std::ostringstream out;
    if (a.size() < 4 || b.size() < 4) return "malformed line";
    out << "tick " << a[0] << " (position " << a[1] << ", row " << a[2] << ", tick " << a[3]
        << "): ";
    const char *const song_fields[] = {"tick number", "position", "row", "tick"};
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string x = i < a.size() ? a[i] : "(none)";
        const std::string y = i < b.size() ? b[i] : "(none)";
        if (x == y) continue;
        if (i < 4)
            out << song_fields[i];
        else
            out << "channel " << (i - 4) / 5 << ' ' << kChannelFields[(i - 4) % 5];
        out << " is " << y << ", the committed trace has " << x;
        return out.str();
    }
    return "lines differ only in spacing";
}

TEST(Golden, EveryCommandPlayedAndMixed) {
    const golden_run run = play_every_command(false);
    const std::vector<int16_t> &out = run.pcm;
    const int max_position = run.max_position;
    if (const char *wav = std::getenv("NITRATE_GOLDEN_WAV")) write_wav(wav, out);

    EXPECT_GE(max_position, 200); // all three positions were played
    size_t loud = 0;
    for (int16_t s : out) loud += (s > 1000 || s < -1000);
    EXPECT_GT(loud, out.size() / 4);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%016llxULL", static_cast<unsigned long long>(fnv1a(out)));
    EXPECT_EQ(fnv1a(out), kGoldenHash)
        << "output hash " << hex << " over " << out.size() / 2 << " frames";
}

TEST(Golden, EveryCommandTickByTick) {
    const golden_run run = play_every_command(true);
    // The traced run is the run the hash pins: the recording driver passes every call on.
    EXPECT_EQ(fnv1a(run.pcm), kGoldenHash) << "PCM hash of the traced run";
    ASSERT_EQ(run.trace.size(), static_cast<size_t>(kTicks));

    if (const char *path = std::getenv("NITRATE_GOLDEN_TRACE_WRITE")) {
        std::ofstream f(path, std::ios::binary);
        for (const char *h : kTraceHeader) f << h << '\n';
        for (const std::string &line : run.trace) f << line << '\n';
        ASSERT_TRUE(f.good()) << "cannot write " << path;
    }

    std::ifstream in(NITRATE_GOLDEN_TRACE_FILE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << NITRATE_GOLDEN_TRACE_FILE;
    std::vector<std::string> want;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') want.push_back(line);
    ASSERT_EQ(want.size(), run.trace.size()) << "ticks in the committed trace";

    int differences = 0;
    for (size_t t = 0; t < want.size(); ++t) {
        if (want[t] == run.trace[t]) continue;
        if (++differences <= 5) ADD_FAILURE() << describe_difference(want[t], run.trace[t]);
    }
    EXPECT_EQ(differences, 0) << "ticks that differ from the committed trace";
}

} // namespace
