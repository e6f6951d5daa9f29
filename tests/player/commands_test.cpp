// Effect commands: first-tick and later-tick actions, traced per tick through
// the recording driver.
#include <algorithm>
#include <string>

#include "tests/player/player_fixture.h"

namespace {

// Fixture for the effect-command tests: row_after puts a set-up cell and the command under test on
// consecutive rows of pattern 0 and returns the command row's driver calls, tick by tick.
class Commands : public PlayerTest {
  protected:
    // Row 0 sets up the channel (cell `setup`), row 1 holds the command under
    // test; returns the calls of channel 0 for each tick of row 1.
    std::vector<calls> row_after(const mod_cell &setup, const mod_cell &command, int speed = 6,
                                 mod_desc d = basic()) {
        // The desc is taken by value, so a caller's table entry stays unchanged between cases.
        // Both cells go to channel 0, the channel whose calls ticks() reports.
        d.patterns[0].set(0, 0, setup).set(1, 0, command);
        // Fxx on channel 3 of row 0 sets the speed before row 1 starts, so row 1 lasts exactly
        // `speed` ticks without putting a second effect in channel 0's cells.
        d.patterns[0].set(0, 3, mod_fx(0xF, speed));
        load(d);
        // Plays row 0 through, so the returned ticks start at row 1's first tick. At speed 6, six
        // ticks are skipped and the next six are returned.
        for (int i = 0; i < speed; ++i) tick();
        return ticks(speed);
    }
    // Turns a braced list of per-tick call lists into the vector that row_after returns, so
    // expectations can be written inline.
    static std::vector<calls> each(std::initializer_list<calls> c) { return c; }
};

TEST_F(Commands, PeriodSlides) {
    struct Case {
        const char *what;
        mod_cell setup, command;
        std::vector<calls> want;
        // pt_curperiod of channel 0 after the command row. It shows where the slide stopped, not
        // only what was sent.
        int final_period;
    };
    // The shared desc for all cases. Its sample 2 finetune is set below, after the table, which is
    // fine because the cases do not read it.
    mod_desc fine = basic();
    const Case cases[] = {
        {"1xx stops at 27", mod_note(77, 1), mod_fx(1, 20),
         each({{}, {per(27)}, {per(27)}, {per(27)}, {per(27)}, {per(27)}}), 27},
        {"102", mod_note(24, 1), mod_fx(1, 2),
         each({{}, {per(854)}, {per(852)}, {per(850)}, {per(848)}, {per(846)}}), 846},
        {"2xx stops at 3628", mod_note(0, 2), mod_fx(2, 50),
         each({{}, {per(3628)}, {per(3628)}, {per(3628)}, {per(3628)}, {per(3628)}}), 3628},
        {"tone portamento 310 toward 428", mod_note(24, 1), mod_note(36, 0, 3, 0x10),
         each({{}, {per(840)}, {per(824)}, {per(808)}, {per(792)}, {per(776)}}), 776},
        {"a reached target keeps being sent", mod_note(24, 1), mod_note(25, 0, 3, 0x20),
         each({{}, {per(824)}, {per(808)}, {per(808)}, {per(808)}, {per(808)}}), 808},
        {"downward", mod_note(36, 1), mod_note(34, 0, 3, 0x30),
         each({{}, {per(476)}, {per(480)}, {per(480)}, {per(480)}, {per(480)}}), 480},
        {"E10 steps by exactly one", mod_note(24, 1), mod_fx(0xE, 0x10),
         each({{per(855)}, {}, {}, {}, {}, {}}), 855},
        {"E2F steps by exactly one", mod_note(24, 1), mod_fx(0xE, 0x2F),
         each({{per(857)}, {}, {}, {}, {}, {}}), 857},
        {"E2x at 3628 does nothing", mod_note(0, 2), mod_fx(0xE, 0x21),
         each({{}, {}, {}, {}, {}, {}}), 3628},
    };
    fine.samples[1].finetune_byte = 8; // sample 2 plays row 8, whose note 0 is 3628
    // Each case loads a fresh copy of `fine`, so no state carries over from one case to the next.
    for (const Case &c : cases) {
        mod_desc d = fine;
        // Finetune 9 gives note 0 a period of 3600, so the upward slide 250 really hits the limit.
        // 3600 + 50 would be 3650 and is held at 3628.
        if (std::string(c.what) == "2xx stops at 3628") d.samples[1].finetune_byte = 9; // 3600
        // Later-tick slides send nothing on tick 0. For 102 from 856: 854, 852, 850, 848, 846. E1x
        // and E2x send only on tick 0, one step for any y (855 and 857).
        EXPECT_EQ(row_after(c.setup, c.command, 6, d), c.want) << c.what;
        EXPECT_EQ(pt_curperiod[0], c.final_period) << c.what;
    }
}

// Row by row: the note, a tone portamento, 300 reusing its speed, a glissando note, a glissando
// slide, then 5xy.
TEST_F(Commands, ToneSpeedIsRememberedAndGlissandoRoundsToNotes) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1));
    d.patterns[0].set(1, 0, mod_note(36, 0, 3, 0x10));
    d.patterns[0].set(2, 0, mod_fx(3, 0));               // 300: the stored speed
    d.patterns[0].set(3, 0, mod_note(33, 0, 0xE, 0x31)); // glissando on, at 508
    d.patterns[0].set(4, 0, mod_note(34, 0, 3, 8));      // toward 480 by 8
    d.patterns[0].set(5, 0, mod_note(33, 0, 5, 0));      // 5xy: no glissando
    load(d);
    // Rows 0 and 1. Row 1 slides from 856 toward 428 by 16 a tick and ends at 776.
    ticks(6);
    ticks(6);
    // 300 keeps the speed 0x10 from row 1 and carries on from 776: 760, 744, 728, 712, 696.
    EXPECT_EQ(ticks(6), each({{}, {per(760)}, {per(744)}, {per(728)}, {per(712)}, {per(696)}}));
    ticks(6);
    std::vector<calls> g = ticks(6);
    // With glissando on, the sent period is rounded to a note. The internal period runs 500, 492,
    // 484, 480, but 508 is sent until the target is reached.
    EXPECT_EQ(g, each({{}, {per(508)}, {per(508)}, {per(508)}, {per(480)}, {per(480)}}));
    EXPECT_EQ(pt_curperiod[0], 480);
    ticks(1);
    // Tick 1 of row 5. The 5xy slide goes from 480 toward note 33 by the stored speed 8, to 488.
    // It is sent unrounded, and the volume slide with 0 still sends the unchanged 48.
    tick();
    EXPECT_EQ(pt_curperiod[0], 488);
    EXPECT_EQ(fake_driver_calls_for(0), (calls{per(488), vol(48)}));
}

TEST_F(Commands, GlissandoSendsTheUnroundedPeriodThroughCurperiod) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(33, 1, 0xE, 0x31)).set(1, 0, mod_note(34, 0, 3, 8));
    load(d);
    ticks(6);
    tick();
    // Tick 1 of row 1: pt_curperiod has moved 508 − 8 = 500, but the rounded note period 508 is
    // what reaches the driver.
    EXPECT_EQ(tick(), (calls{per(508)}));
    EXPECT_EQ(pt_curperiod[0], 500);
}

TEST_F(Commands, Arpeggio) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1, 0, 0x47));
    d.patterns[0].set(1, 0, mod_note(80, 0, 0, 0xF0)); // 80 + 15 runs past 84: held at 84
    d.patterns[0].set(2, 0, mod_fx(0xE, 0x53));        // finetune 3 for later lookups
    d.patterns[0].set(3, 0, mod_fx(0, 0x47));
    load(d);
    // The arpeggio cycles base, +4 and +7 semitones by tick modulo 3. Tick 0 sends the base period
    // again after the trigger's own calls.
    EXPECT_EQ(ticks(6), each({{vol(48), pan(64), smp(1), per(856), ofs(0), per(856)},
                              {per(period(28))},
                              {per(period(31))},
                              {per(856)},
                              {per(period(28))},
                              {per(period(31))}}));
    // Arpeggio only changes what is sent; the channel's period stays at the note's 856.
    EXPECT_EQ(pt_curperiod[0], 856);
    // 0F0 on note 80: +15 is held at 84, and y = 0 gives the base again. Hence 80, 84, 80
    // repeated.
    EXPECT_EQ(ticks(6), each({{per(period(80)), ofs(0), per(period(80))},
                              {per(period(84))},
                              {per(period(80))},
                              {per(period(80))},
                              {per(period(84))},
                              {per(period(80))}}));
    // Row 2 only sets finetune 3, which the arpeggio on row 3 then uses for its lookups.
    ticks(6);
    // Finetune 3 from E53; 80 + 4 and 80 + 7 are both held at 84.
    EXPECT_EQ(ticks(3), each({{per(period(80, 3))}, {per(period(84, 3))}, {per(period(84, 3))}}));
}

// Speed 8 gives seven later ticks per row, enough to walk the sine through its peak and into the
// negative half.
TEST_F(Commands, VibratoAndItsSharedWaveform) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1)).set(0, 3, mod_fx(0xF, 8));
    d.patterns[0].set(1, 0, mod_fx(4, 0x8F));
    d.patterns[0].set(2, 0, mod_fx(6, 0x01)); // continues at position 56 with the stored values
    load(d);
    ticks(8);
    // Sine at 0, 8, 16, ... 48 times depth 15 / 127: 0 21 30 21 0 -21 -30.
    EXPECT_EQ(ticks(8), each({{},
                              {per(856)},
                              {per(877)},
                              {per(886)},
                              {per(877)},
                              {per(856)},
                              {per(835)},
                              {per(826)}}));
    // Vibrato only offsets the sent period; pt_curperiod stays at 856.
    EXPECT_EQ(pt_curperiod[0], 856);
    // 601 continues the vibrato at position 56 (−21 → 835), then 64 (856), and slides the volume
    // down by 1 on each later tick.
    EXPECT_EQ(ticks(3), each({{}, {per(835), vol(47)}, {per(856), vol(46)}}));
}

TEST_F(Commands, WaveformCommandsSwitchForAllChannelsButResetOnlyTheirOwn) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1, 4, 0x44)).set(0, 1, mod_note(24, 1, 4, 0x44));
    d.patterns[0].set(1, 0, mod_fx(0xE, 0x42)).set(1, 1, mod_fx(0xE, 0x76));
    load(d);
    ticks(6);
    // 444 advances the position by 4 on each of the five later ticks: 5 × 4 = 20.
    ASSERT_EQ(pt_vibc[0], 20);
    ASSERT_EQ(pt_vibc[1], 20);
    // First tick of row 1, where E42 and E76 take effect.
    tick();
    // There is one vibrato table pointer for all channels, so channel 0's E42 switches it for
    // channel 1 too.
    EXPECT_EQ(pt_vibratotable, pt_squaretable);
    EXPECT_EQ(pt_vibc[0], 0);
    // Only channel 0 gave E4x with x below 4, so only its position is reset. Channel 1's E76 is a
    // tremolo command and leaves its vibrato position alone.
    EXPECT_EQ(pt_vibc[1], 20);
    // E76: x above 3 picks table 6 & 3 = 2 and keeps the position.
    EXPECT_EQ(pt_tremolotable, pt_squaretable);
}

// Sample volume 60 lets the +32 step show the limit at 64.
TEST_F(Commands, Tremolo) {
    mod_desc d = basic();
    d.samples[0].volume_byte = 60;
    // E72 selects the square table for tremolo before row 1 uses it.
    d.patterns[0].set(0, 0, mod_note(24, 1, 0xE, 0x72)).set(0, 3, mod_fx(0xF, 8));
    d.patterns[0].set(1, 0, mod_fx(7, 0x88));
    load(d);
    ticks(8);
    // Square table at 0, 8, ... 48, depth 16: 0 0 +32 +32 0 0 -32; limited to 64.
    EXPECT_EQ(
        ticks(8),
        each({{}, {vol(60)}, {vol(60)}, {vol(64)}, {vol(64)}, {vol(60)}, {vol(60)}, {vol(28)}}));
    // Tremolo only changes what is sent; pt_curvol keeps 60.
    EXPECT_EQ(pt_curvol[0], 60);
    // 788 stores a depth of 16 in pt_trmd.
    EXPECT_EQ(pt_trmd[0], 16);
}

TEST_F(Commands, VolumeCommands) {
    struct Case {
        const char *what;
        int sample_volume;
        mod_cell command;
        std::vector<calls> want;
        int final_volume;
    };
    const Case cases[] = {
        {"A15 raises by x", 48, mod_fx(0xA, 0x15),
         each({{}, {vol(49)}, {vol(50)}, {vol(51)}, {vol(52)}, {vol(53)}}), 53},
        {"A05 lowers by y", 48, mod_fx(0xA, 0x05),
         each({{}, {vol(43)}, {vol(38)}, {vol(33)}, {vol(28)}, {vol(23)}}), 23},
        {"A40 from 62 stops at 64", 62, mod_fx(0xA, 0x40),
         each({{}, {vol(64)}, {vol(64)}, {vol(64)}, {vol(64)}, {vol(64)}}), 64},
        {"A0F stops at 0", 20, mod_fx(0xA, 0x0F),
         each({{}, {vol(5)}, {vol(0)}, {vol(0)}, {vol(0)}, {vol(0)}}), 0},
        {"C50 is sent unclamped", 48, mod_fx(0xC, 0x50), each({{vol(80)}, {}, {}, {}, {}, {}}), 80},
        {"EA0 steps by one", 48, mod_fx(0xE, 0xA0), each({{vol(49)}, {}, {}, {}, {}, {}}), 49},
        {"EAF at 64 does nothing", 64, mod_fx(0xE, 0xAF), each({{}, {}, {}, {}, {}, {}}), 64},
        {"EB0 steps by one", 48, mod_fx(0xE, 0xB0), each({{vol(47)}, {}, {}, {}, {}, {}}), 47},
        {"EB5 at 0 does nothing", 0, mod_fx(0xE, 0xB5), each({{}, {}, {}, {}, {}, {}}), 0},
    };
    // Each case sets sample 1's volume, plays note 24 on row 0 and then the volume command on row
    // 1.
    for (const Case &c : cases) {
        mod_desc d = basic();
        d.samples[0].volume_byte = c.sample_volume;
        // A40 from 62: 62 + 4 = 66, held at 64. A0F from 20: 5, then 0. C50 sends 80 as given. EAx
        // and EBx at their limits send nothing.
        EXPECT_EQ(row_after(mod_note(24, 1), c.command, 6, d), c.want) << c.what;
        EXPECT_EQ(pt_curvol[0], c.final_volume) << c.what;
    }
}

// C50 puts the volume above 64. A later slide starts from 80 but sends values limited to 64.
TEST_F(Commands, SetVolumeAbove64ThenSlideComesBackInRange) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1, 0xC, 0x50)).set(1, 0, mod_fx(0xA, 0x01));
    d.patterns[0].set(2, 0, mod_fx(0xE, 0xB0));
    load(d);
    // On the trigger tick, C50's volume is sent after the trigger calls, so the 80 comes last.
    EXPECT_EQ(tick(), (calls{pan(64), smp(1), per(856), ofs(0), vol(80)}));
    ticks(5);
    // Row 1, tick 0: the A01 slide does not act yet.
    tick();
    // 80 − 1 = 79 is sent as 64, and the stored volume becomes 64, so the next steps go 63, 62,
    // and so on.
    EXPECT_EQ(tick(), (calls{vol(64)})); // 79, limited
    ticks(4);                            // 63, 62, 61, 60
    // Row 2's EB0 on tick 0: 60 − 1 = 59.
    EXPECT_EQ(tick(), (calls{vol(59)}));
}

// A new note does not restart the vibrato's wave: its position runs on from the last row.
TEST_F(Commands, VibratoWaveRunsOnAcrossANewNote) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_note(24, 1, 4, 0x8F)).set(0, 3, mod_fx(0xF, 3));
    // 400 has both parameters zero, so the speed 8 and depth 15 stored on row 0 are used again.
    d.patterns[0].set(1, 0, mod_note(24, 1, 4, 0x00));
    load(d);
    // Row 0 at speed 3: sine 0 and 8 (x 15 / 127: 0, 21).
    EXPECT_EQ(ticks(3),
              each({{vol(48), pan(64), smp(1), per(856), ofs(0)}, {per(856)}, {per(877)}}));
    // Row 1, the same note again: sine 16 and 24 (30, 21), not 0 and 8.
    EXPECT_EQ(ticks(3),
              each({{vol(48), pan(64), smp(1), per(856), ofs(0)}, {per(886)}, {per(877)}}));
}

TEST_F(Commands, PanningCommands) {
    mod_desc d = basic();
    d.patterns[0].set(0, 0, mod_fx(8, 0x33));
    d.patterns[0].set(1, 0, mod_fx(0xE, 0x8F)); // default pan 15: sends 240, pt_pan stays
    d.patterns[0].set(2, 0, mod_period(0, 1));  // the next trigger uses the new default pan
    load(d);
    // Speed 1: each tick() plays one whole row.
    pt_vbtempo = 1;
    EXPECT_EQ(tick(), (calls{pan(0x33)}));
    EXPECT_EQ(pt_pan[0], 0x33);
    // E8F sends 15 × 16 = 240 straight away but leaves the current pan 0x33 in pt_pan.
    EXPECT_EQ(tick(), (calls{pan(240)}));
    EXPECT_EQ(pt_pan[0], 0x33);
    EXPECT_EQ(pt_defaultpan[0], 15);
    // The cell has a sample but no period, so no period or offset is sent; the trigger uses the
    // new default pan 240.
    EXPECT_EQ(tick(), (calls{vol(48), pan(240), smp(1)}));
    pt_init(); // does not restore the default pans
    EXPECT_EQ(pt_defaultpan[0], 15);
}

TEST_F(Commands, NoteCutDelayAndRetrigger) {
    struct Case {
        const char *what;
        int speed;
        mod_cell command;
        calls first;                       // the row's first tick
        std::vector<int> ticks_with_calls; // later ticks (1..speed-1) that call the driver
        calls want_on_those;
    };
    // A note started on a later tick (ED delay or E9 retrigger) sends volume, note 36's period 428
    // and offset 0.
    const calls restart = {vol(48), per(428), ofs(0)};
    // Tick 0 of a row with a note and E9x sends period and offset but no volume.
    const calls trigger = {per(428), ofs(0)};
    const Case cases[] = {
        {"EC0 never cuts", 6, mod_fx(0xE, 0xC0), {}, {}, {}},
        {"EC3 cuts on tick 3", 6, mod_fx(0xE, 0xC3), {}, {3}, {vol(0)}},
        {"EC9 at speed 6 cuts on the last tick", 6, mod_fx(0xE, 0xC9), {}, {5}, {vol(0)}},
        {"ECF at speed 1: no later ticks, no cut", 1, mod_fx(0xE, 0xCF), {}, {}, {}},
        {"ED0 never plays the note", 6, mod_note(36, 0, 0xE, 0xD0), {}, {}, {}},
        {"ED3 plays it on tick 3", 6, mod_note(36, 0, 0xE, 0xD3), {}, {3}, restart},
        {"ED9 at speed 6 plays it on tick 5", 6, mod_note(36, 0, 0xE, 0xD9), {}, {5}, restart},
        {"EDx without a note does nothing", 6, mod_fx(0xE, 0xD2), {}, {}, {}},
        {"E93 at speed 7 retriggers on 3 and 6",
         7,
         mod_note(36, 0, 0xE, 0x93),
         trigger,
         {3, 6},
         restart},
        {"E92 without a note never retriggers", 7, mod_fx(0xE, 0x92), {}, {}, {}},
        {"E90 never retriggers", 7, mod_note(36, 0, 0xE, 0x90), trigger, {}, {}},
    };
    for (const Case &c : cases) {
        // Every case first plays note 24 with sample 1 at volume 48, then the command row at the
        // case's speed.
        std::vector<calls> got = row_after(mod_note(24, 1), c.command, c.speed);
        // The row must span exactly `speed` ticks, or the per-tick indexing below would be out of
        // step.
        ASSERT_EQ(got.size(), static_cast<size_t>(c.speed));
        EXPECT_EQ(got[0], c.first) << c.what;
        for (int t = 1; t < c.speed; ++t) {
            // A later tick must call the driver exactly when it is listed, and then with the
            // case's calls. Any other tick must be silent.
            const bool fires = std::find(c.ticks_with_calls.begin(), c.ticks_with_calls.end(), t) !=
                               c.ticks_with_calls.end();
            EXPECT_EQ(got[t], fires ? c.want_on_those : calls{}) << c.what << ", tick " << t;
        }
        EXPECT_EQ(pt_curvol[0], 48) << c.what; // a cut leaves pt_curvol alone
    }
}

TEST_F(Commands, NoteDelayWithASampleSetsTargetAndFinetuneAtOnce) {
    mod_desc d = basic();
    d.samples[1].finetune_byte = 2;
    d.patterns[0].set(0, 0, mod_note(36, 2, 0xE, 0xD2));
    load(d);
    // Tick 0 of a delayed note with a sample sends only the sample's volume, pan and sample.
    EXPECT_EQ(tick(), (calls{vol(20), pan(64), smp(2)}));
    EXPECT_EQ(pt_curtarget[0], period(36, 2));
    EXPECT_EQ(pt_curfine[0], 2);
    // pt_curnote stays 0 until the delay tick plays the note.
    EXPECT_EQ(pt_curnote[0], 0);
    tick();
    // Tick 2, the ED2 tick: the note starts with the finetune-2 period set on tick 0.
    EXPECT_EQ(tick(), (calls{vol(20), per(period(36, 2)), ofs(0)}));
    EXPECT_EQ(pt_curnote[0], 36);
    EXPECT_EQ(pt_curperiod[0], period(36, 2));
}

// Music positions (songpos x 100 + row) after each call at speed 1.
class SongFlow : public PlayerTest {
  protected:
    std::vector<int> run(mod_desc d, int calls_count) {
        load(d);
        // Speed 1: each call plays one row, so positions() yields one position per row.
        pt_vbtempo = 1;
        return positions(calls_count);
    }
    // The rows actually played (position x 100 + row of pt_lineptr) after
    // each call at speed 1. Unlike the music position, a loop jump does not
    // show here until the jump is taken.
    std::vector<int> rows_played(mod_desc d, int calls_count) {
        load(d);
        pt_vbtempo = 1;
        std::vector<int> out;
        for (int i = 0; i < calls_count; ++i) {
            tick();
            // Each row holds pt_channels cells, so the pointer offset divided by the channel count
            // is the row. With 4 channels, an offset of 32 cells is row 8.
            const long row = (pt_lineptr - pt_patterns[pt_curpattern]) / pt_channels;
            out.push_back(pt_songpos * 100 + static_cast<int>(row));
        }
        return out;
    }
    // Three positions over two patterns. Position 2 plays pattern 0 again, so jumps and loops can
    // be seen crossing patterns.
    static mod_desc three_positions() {
        mod_desc d = basic();
        d.order = {0, 1, 0};
        d.patterns.resize(2);
        return d;
    }
};

// Inclusive range of ints; empty when from is greater than to.
std::vector<int> span(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// Concatenates the parts in order.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST_F(SongFlow, PatternLoopPlaysTheRowsXPlusOneTimes) {
    mod_desc d = basic();
    d.patterns[0].set(8, 1, mod_fx(0xE, 0x60)).set(15, 1, mod_fx(0xE, 0x62));
    // Rows 8–15 play three times: 16 + 8 + 8 + 2 = 34 calls.
    EXPECT_EQ(rows_played(d, 34), join({span(0, 15), span(8, 15), span(8, 15), span(16, 17)}));
    // The music position shows the jump on the E6x row itself: row 7 (loop start - 1).
    EXPECT_EQ(run(d, 34), join({span(0, 14), {7}, span(8, 14), {7}, span(8, 15), span(16, 17)}));
    // The loop start stays at 8, and the counter is back at 0 once the second jump is used up.
    EXPECT_EQ(pt_pattloopstart[1], 8);
    EXPECT_EQ(pt_pattloop[1], 0);
}

TEST_F(SongFlow, LoopStartDefaultsToRowZeroAndSurvivesAPatternChange) {
    mod_desc d = three_positions();
    d.patterns[0].set(2, 0, mod_fx(0xE, 0x61));
    d.patterns[1].set(3, 0, mod_fx(0xE, 0x61));
    // E61 with no E60 before it loops to row 0 once. The 75 calls are rows 0–2 twice, 3–63, then
    // rows 0–3 of pattern 1 twice.
    EXPECT_EQ(rows_played(d, 3 + 3 + 61 + 4 + 4),
              join({span(0, 2), span(0, 2), span(3, 63), span(100, 103), span(100, 103)}));
}

TEST_F(SongFlow, PositionJumpAndPatternBreak) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, mod_cell>> row5; // (channel, cell) on row 5 of pattern 0
        // Each value is songpos × 100 + row, so −37 means position −1, row 63.
        std::vector<int> want;                      // positions from call 5 (row 4) on
    };
    const Case cases[] = {
        {"B02 goes to position 2", {{0, mod_fx(0xB, 2)}}, {4, 163, 200, 201}},
        // After its first tick the row reads as position xx - 1, row 63.
        {"B00 shows -1 until the next row", {{0, mod_fx(0xB, 0)}}, {4, -100 + 63, 0, 1}},
        {"B09 beyond the song goes to the restart", {{0, mod_fx(0xB, 9)}}, {4, 863, 0, 1}},
        {"D1A goes to row 20 of the next position", {{2, mod_fx(0xD, 0x1A)}}, {4, 63, 120, 121}},
        {"D70 (row 70) starts the next position at row 0",
         {{0, mod_fx(0xD, 0x70)}},
         {4, 63, 100, 101}},
        {"B02 and D12 on one row",
         {{0, mod_fx(0xB, 2)}, {3, mod_fx(0xD, 0x12)}},
         {4, 163, 212, 213}},
    };
    for (const Case &c : cases) {
        mod_desc d = three_positions();
        for (const auto &cell : c.row5) d.patterns[0].set(5, cell.first, cell.second);
        std::vector<int> got = run(d, 8);
        // The first four calls are rows 0–3, the same in every case, so only the tail is compared.
        EXPECT_EQ(std::vector<int>(got.begin() + 4, got.end()), c.want) << c.what;
    }
}

TEST_F(SongFlow, JumpToZeroMeetingALoopJumpContinuesAtPositionZero) {
    // B00 leaves songpos at -1 and the loop jump keeps the row inside the
    // pattern, so no wrap brings the position back: -1 is read as position 0.
    mod_desc d = three_positions();
    d.patterns[1].set(2, 1, mod_fx(0xE, 0x60));
    d.patterns[1].set(5, 0, mod_fx(0xB, 0)).set(5, 1, mod_fx(0xE, 0x61));
    load(d);
    pt_vbtempo = 1;
    // Stops before row 5 of position 1, which holds B00 and E61 together.
    play_to_row(1, 4);
    tick();
    // B00 has left songpos at −1, and the loop jump has set the row to loop start 2 minus one.
    EXPECT_EQ(pt_songpos, -1);
    EXPECT_EQ(pt_rowcount, 1);
    // Play continues on position 0 from row 2, the loop start.
    EXPECT_EQ(positions(3), (std::vector<int>{2, 3, 4}));
    // Four channels per row: pattern 0's row 4 starts 4 × 4 cells in.
    EXPECT_EQ(pt_lineptr, pt_patterns[0] + 4 * 4);
}

} // namespace
