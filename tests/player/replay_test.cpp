// The replay engine's row and tick flow and the note and sample triggers,
// traced through the recording driver.
#include "player/random.h"
#include "tests/player/player_fixture.h"

namespace {

// The Replay fixture adds nothing; it uses PlayerTest's load and tick helpers.
class Replay : public PlayerTest {};

TEST_F(Replay, FirstCallStartsPositionZeroRowZeroAndRowsLastSpeedCalls) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1)).set(1, 0, mod_note(36));
    d.patterns[0].set(0, 2, mod_note(30, 2));
    load(d);
    // Load leaves position -1, row 63, tick 5, so the first pt_play wraps into position 0, row 0,
    // tick 0.
    EXPECT_EQ(pt_songpos, -1);
    EXPECT_EQ(pt_rowcount, 63);
    EXPECT_EQ(pt_vbcount, 5);

    tick();
    EXPECT_EQ(pt_songpos, 0);
    EXPECT_EQ(pt_rowcount, 0);
    EXPECT_EQ(pt_vbcount, 0);
    EXPECT_EQ(pt_lineptr, pt_patterns[0]);
    // Each channel is selected even when its cell is empty; a triggered note sends volume, pan,
    // sample, period and offset in that order.
    const calls want = {{sd_op::selectchannel, {0}},
                        vol(48),
                        pan(64),
                        smp(1),
                        per(856),
                        ofs(0),
                        {sd_op::selectchannel, {1}},
                        {sd_op::selectchannel, {2}},
                        vol(20),
                        pan(80),
                        smp(2),
                        per(period(30)),
                        ofs(0),
                        {sd_op::selectchannel, {3}}};
    EXPECT_EQ(fake_driver_log(), want);

    // With the default of six ticks per row, calls 2 to 6 are ticks 1 to 5 of row 0 and make no
    // calls for channel 0.
    for (int call = 2; call <= 6; ++call) {
        EXPECT_EQ(tick(), calls{}) << "call " << call;
        EXPECT_EQ(pt_vbcount, call - 1);
        EXPECT_EQ(pt_rowcount, 0);
    }
    // A note without a sample sends only period and offset and keeps the channel's sample 1.
    EXPECT_EQ(tick(), (calls{per(428), ofs(0)}));
    EXPECT_EQ(pt_rowcount, 1);
    EXPECT_EQ(pt_vbcount, 0);
    // The line pointer moves one row, 4 cells for 4 channels.
    EXPECT_EQ(pt_lineptr, pt_patterns[0] + 4);
    EXPECT_EQ(pt_cursample[0], 1);
    EXPECT_EQ(pt_curnote[0], 36);
}

TEST_F(Replay, DefaultPansOfTheFirstChannels) {
    mod_desc d = basic();
    d.signature = "8CHN";
    d.channels = 8;
    for (int c = 0; c < 8; ++c) d.patterns[0].set(0, c, mod_period(0, 1));
    load(d);
    tick();
    const int want[] = {64, 192, 80, 176, 96, 160, 144, 112};
    for (int c = 0; c < 8; ++c) {
        // A cell with only a sample sends volume, pan and sample but no period.
        EXPECT_EQ(fake_driver_calls_for(c), (calls{vol(48), pan(want[c]), smp(1)})) << c;
        EXPECT_EQ(pt_pan[c], want[c]);
    }
}

TEST_F(Replay, SongEndContinuesAtTheRestartPosition) {
    struct Case {
        int restart_byte;
        int songlen;
        int want_after_end; // music position after the last row of the last position
    };
    // Restart 127 falls back to 0, while 126 is used even though the song has only 3 positions,
    // giving position 126, row 0.
    const Case cases[] = {{0, 3, 0}, {1, 3, 100}, {2, 3, 200}, {127, 3, 0}, {126, 3, 12600}};
    for (const Case &c : cases) {
        mod_desc d = basic();
        d.order.assign(static_cast<size_t>(c.songlen), 0);
        d.restart = c.restart_byte;
        load(d);
        // One tick per row makes each call advance one row; positions are encoded as pos * 100 +
        // row.
        pt_vbtempo = 1;
        std::vector<int> pos = positions(64 * c.songlen + 2);
        EXPECT_EQ(pos[0], 0);
        EXPECT_EQ(pos[64 * c.songlen - 1], (c.songlen - 1) * 100 + 63);
        EXPECT_EQ(pos[64 * c.songlen], c.want_after_end) << "restart " << c.restart_byte;
        EXPECT_EQ(pos[64 * c.songlen + 1], c.want_after_end + 1);
    }
}

TEST_F(Replay, TriggerRulesOnTheFirstTick) {
    struct Case {
        const char *what;
        mod_cell cell;
        calls want;
        int curperiod, curnote, curtarget;
    };
    // Set volume and set panning move their call after the sample call and replace the defaults;
    // sample offset 2 gives 2 * 256 = 512; tone portamento (effects 3 and 5) sets only the target
    // period, and a delayed note sets its target without sending a period.
    const Case cases[] = {
        {"sample only", mod_period(0, 1), {vol(48), pan(64), smp(1)}, 0, 0, 0},
        {"note only: the channel's current sample", mod_note(24), {per(856), ofs(0)}, 856, 24, 856},
        {"note, sample",
         mod_note(36, 2),
         {vol(20), pan(64), smp(2), per(428), ofs(0)},
         428,
         36,
         428},
        {"note with sample offset: one offset call",
         mod_note(24, 1, 9, 2),
         {vol(48), pan(64), smp(1), per(856), ofs(512)},
         856,
         24,
         856},
        {"offset 900 with a note", mod_note(24, 0, 9, 0), {per(856), ofs(0)}, 856, 24, 856},
        {"offset 900 without a note", mod_fx(9, 0), {ofs(0)}, 0, 0, 0},
        {"tone portamento only sets the target",
         mod_note(24, 1, 3, 5),
         {vol(48), pan(64), smp(1)},
         0,
         0,
         856},
        {"tone portamento with volume slide", mod_note(36, 0, 5, 1), {}, 0, 0, 428},
        {"set volume replaces the sample's volume",
         mod_period(0, 1, 0xC, 0x20),
         {pan(64), smp(1), vol(32)},
         0,
         0,
         0},
        {"set panning replaces the default pan",
         mod_period(0, 1, 8, 0x80),
         {vol(48), smp(1), pan(128)},
         0,
         0,
         0},
        {"note delay: sample now, note later",
         mod_note(24, 2, 0xE, 0xD2),
         {vol(20), pan(64), smp(2)},
         0,
         0,
         856},
    };
    for (const Case &c : cases) {
        mod_desc d = basic();
        d.patterns[0].set(0, 0, c.cell);
        load(d);
        EXPECT_EQ(tick(), c.want) << c.what;
        EXPECT_EQ(pt_curperiod[0], c.curperiod) << c.what;
        EXPECT_EQ(pt_curnote[0], c.curnote) << c.what;
        EXPECT_EQ(pt_curtarget[0], c.curtarget) << c.what;
    }
}

TEST_F(Replay, NotesUseTheFinetuneOfTheChannelsCurrentSample) {
    mod_desc d = basic();
    // Finetune byte 0x0B selects tuning row 11.
    d.samples[1].finetune_byte = 0x0B; // sample 2: finetune -5 (row 11)
    d.patterns[0].set(0, 0, mod_note(24, 2)).set(1, 0, mod_note(25)).set(2, 0, mod_note(26, 1));
    load(d);
    pt_vbtempo = 1;
    EXPECT_EQ(tick(), (calls{vol(20), pan(64), smp(2), per(period(24, 11)), ofs(0)}));
    // A note without a sample keeps using the finetune row of the channel's current sample.
    EXPECT_EQ(tick(), (calls{per(period(25, 11)), ofs(0)}));
    EXPECT_EQ(pt_curfine[0], 11);
    // A new sample resets the finetune row to 0.
    EXPECT_EQ(tick(), (calls{vol(48), pan(64), smp(1), per(period(26)), ofs(0)}));
    EXPECT_EQ(pt_curfine[0], 0);
}

TEST_F(Replay, PatternDelaySwallowsRowStarts) {
    mod_desc d = basic();
    // EE2 repeats row 0 for two more rounds of six ticks, so calls 1, 7 and 13 are row starts and
    // only call 1 triggers notes.
    d.patterns[0].set(0, 0, mod_note(24, 1, 0xE, 0xE2));
    d.patterns[0].set(0, 1, mod_note(24, 1, 0xA, 0x01)); // a slide on the delayed row
    d.patterns[0].set(1, 0, mod_note(36));
    load(d);
    std::vector<int> slide_ticks;
    for (int call = 1; call <= 18; ++call) {
        fake_driver_clear();
        pt_play();
        EXPECT_EQ(pt_rowcount, 0) << "call " << call;
        if (call == 7 || call == 13) {
            EXPECT_TRUE(fake_driver_log().empty()) << "call " << call;
            EXPECT_EQ(pt_vbcount, 0);
        }
        if (!fake_driver_calls_for(1).empty() && call > 1) slide_ticks.push_back(call);
    }
    // Later-tick actions run between the swallowed row starts.
    EXPECT_EQ(slide_ticks, (std::vector<int>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18}));
    // The volume slide runs on the 15 later ticks, taking sample 1's 48 down by 1 each.
    EXPECT_EQ(pt_curvol[1], 48 - 15);
    EXPECT_EQ(tick(), (calls{per(428), ofs(0)}));
    EXPECT_EQ(pt_rowcount, 1);
}

TEST_F(Replay, LargestPatternDelayOfOneRowWins) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_fx(0xE, 0xE1)).set(0, 3, mod_fx(0xE, 0xE3));
    load(d);
    pt_vbtempo = 2;
    // With speed 2 and tick 1, the next call starts row 0 of position 0.
    pt_vbcount = 1;
    std::vector<int> pos = positions(9);
    // The larger delay, 3, wins: (1 + 3) rows * 2 ticks = 8 calls on row 0 before row 1.
    EXPECT_EQ(pos, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(Replay, SpeedAndTempoCommands) {
    struct Case {
        int param;
        int speed, tempo;
    };
    // Parameters below 0x20 set the speed, 0 included; 0x20 and above set the tempo and leave
    // speed at 6; the default tempo is 125.
    const Case cases[] = {{0x00, 0, 125}, {0x01, 1, 125}, {0x1F, 31, 125},
                          {0x20, 6, 32},  {0x7D, 6, 125}, {0xFF, 6, 255}};
    for (const Case &c : cases) {
        mod_desc d = basic();
        d.patterns[0].set(0, 2, mod_fx(0xF, c.param));
        load(d);
        tick();
        EXPECT_EQ(pt_vbtempo, c.speed) << c.param; // visible when the first tick returns
        EXPECT_EQ(pt_bpmtempo, c.tempo) << c.param;
    }
}

TEST_F(Replay, SpeedChangeOnTheFirstTickAppliesToThatRow) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_fx(0xF, 3));
    load(d);
    std::vector<int> counts;
    for (int i = 0; i < 4; ++i) {
        tick();
        counts.push_back(pt_vbcount);
    }
    // Speed 3 counts ticks 0, 1 and 2 of row 0, and the fourth call begins row 1.
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(pt_rowcount, 1);
}

TEST_F(Replay, SpeedZeroReplaysTheRowAsAFirstTickOnEveryCall) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1)).set(0, 1, mod_fx(0xF, 0));
    load(d);
    for (int call = 0; call < 5; ++call) {
        // Every call is a first tick of row 0, so the note is triggered again and the position
        // never moves.
        EXPECT_EQ(tick(), (calls{vol(48), pan(64), smp(1), per(856), ofs(0)})) << call;
        EXPECT_EQ(pt_vbcount, 0);
        EXPECT_EQ(pt_rowcount, 0);
        EXPECT_EQ(pt_songpos, 0);
    }
}

TEST_F(Replay, InitResetsTheRandomAndRampWaveforms) {
    mod_desc d = basic();
    load(d);
    for (int i = 0; i < kPtWaveLength; ++i) {
        // The ramp falls by 8 per entry, 255 at entry 0.
        EXPECT_EQ(pt_ramptable[i], 255 - 8 * i);
        // The bounds match pt_rand() % 511 - 256, which gives -256 to 254.
        EXPECT_GE(pt_randtable[i], -256);
        EXPECT_LE(pt_randtable[i], 254);
    }
    EXPECT_EQ(pt_vibratotable, pt_sinetable);
    EXPECT_EQ(pt_tremolotable, pt_sinetable);
    EXPECT_EQ(pt_waveforms[1], pt_ramptable);
    EXPECT_EQ(pt_waveforms[3], pt_randtable);
}

// pt_init draws one value per entry, in index order, from wherever the generator stands, and
// does not reseed it: a second pt_init fills the table with the next 64 draws.
TEST_F(Replay, RandomWaveformContinuesTheGeneratorsSequence) {
    pt_srand(7);
    std::vector<int> draws;
    for (int i = 0; i < 2 * kPtWaveLength; ++i) draws.push_back(pt_rand() % 511 - 256);
    // The generator is reseeded so the first pt_init sees the same sequence as the draws.
    pt_srand(7);
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass is not reseeded, so it must hold draws 64 to 127.
        pt_init();
        for (int i = 0; i < kPtWaveLength; ++i)
            EXPECT_EQ(pt_randtable[i], draws[static_cast<size_t>(pass * kPtWaveLength + i)])
                << "pass " << pass << ", entry " << i;
    }
}

} // namespace
