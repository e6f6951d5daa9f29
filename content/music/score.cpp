// The score. Patterns are written as text, one token per row, like a tracker
// screen turned sideways:
//
//   "A-2"      note A-2 with the track's instrument (C-3 plays a sample at its own pitch)
//   "A-2/C20"  the same with an effect: three hex digits, effect then parameter
//   "./A02"    no note, effect only          "."  empty row        "|"  ignored (bar line)
//   "K" "S"... a drum from the kit below, also with an effect: "K/C20"
//
// Channels: 0 drums, 1 bass (the intro drone), 2 chords and pads, 3 lead, arpeggios and effects.
// Speed 6, tempo 125: a row is 120 ms, a bar of 16 rows 1.92 s, a pattern 7.68 s.
#include "content/music/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace music {
namespace {

struct drum_voice {
    char key;
    int sample;
    const char *note;
    int effect, param; // default effect (-1: none)
};

// The drum kit: a letter per sound, with its note as written (put() stores the
// samples made at the high rate an octave up, see octaves_up).
const drum_voice kKit[] = {
    {'K', kKick, "C-3", -1, 0},    {'k', kKick, "C-3", 0xC, 0x20},   // kick, soft kick
    {'S', kSnare, "C-3", -1, 0},   {'s', kSnare, "C-3", 0xC, 0x16},  // snare, ghost note
    {'h', kHat, "C-3", -1, 0},     {'j', kHat, "C-3", 0xC, 0x18},    // hat, soft hat
    {'o', kOpenHat, "C-3", -1, 0}, {'C', kClap, "C-3", -1, 0},       // open hat, clap
    {'X', kCrash, "C-3", -1, 0},   {'B', kBoom, "C-3", -1, 0},       // crash, boom
    {'t', kTom, "G-2", -1, 0},     {'m', kTom, "C-3", -1, 0},        // low, mid tom
    {'T', kTom, "F-3", -1, 0},     {'R', kRiser, kRiserNote, -1, 0}, // high tom, riser
    {'D', kDowner, "C-3", -1, 0},  {'W', kSwell, "C-3", -1, 0},      // downer, swell
};

[[noreturn]] void bad(const char *what, const std::string &tok) {
    std::fprintf(stderr, "assetgen: bad score token \"%s\": %s\n", tok.c_str(), what);
    std::exit(1);
}

int hex(const std::string &s, const std::string &tok) {
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 16);
    if (s.size() != 3 || *end) bad("effect needs three hex digits", tok);
    return (int)v;
}

// Writes the tokens of `text` into channel ch from row `row` on; returns the row after the last.
int put(mod_pattern &p, int ch, int row, int sample, const std::string &text) {
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        if (tok == "|") continue;
        if (row >= kRows) bad("past the end of the pattern", tok);
        mod_cell &c = p.cell[row][ch];
        std::string head = tok, fx;
        size_t slash = tok.find('/');
        if (slash != std::string::npos) {
            head = tok.substr(0, slash);
            fx = tok.substr(slash + 1);
        }
        if (head.size() == 3) {
            c.note = note_index(head.c_str());
            if (c.note < 0) bad("unknown note", tok);
            c.sample = sample;
            c.note += 12 * octaves_up(sample);
        } else if (head.size() == 1 && head != ".") {
            const drum_voice *d = nullptr;
            for (const drum_voice &k : kKit)
                if (k.key == head[0]) d = &k;
            if (!d) bad("unknown drum", tok);
            c.note = note_index(d->note) + 12 * octaves_up(d->sample);
            c.sample = d->sample;
            if (d->effect >= 0) {
                c.effect = d->effect;
                c.param = d->param;
            }
        } else if (head != ".") {
            bad("neither a note, a drum nor '.'", tok);
        }
        if (!fx.empty()) {
            int v = hex(fx, tok);
            c.effect = v >> 8;
            c.param = v & 0xFF;
            // Pitch effects move the period by fixed steps; an octave up the
            // periods are half as long, so the steps are halved to keep the
            // same bend in semitones.
            if (octaves_up(sample) && c.effect == 0x3) c.param = std::max(1, c.param / 2);
            if (octaves_up(sample) && c.effect == 0x4)
                c.param = (c.param & 0xF0) | std::max(1, ((c.param & 0x0F) + 1) / 2);
        }
        ++row;
    }
    return row;
}

// Shorthands for recurring shapes.

// One chord sample per bar on channel 2: the four chords of a pattern at a volume.
void chords(mod_pattern &p, const int (&slot)[4], int volume) {
    for (int b = 0; b < 4; ++b) {
        mod_cell &c = p.cell[16 * b][2];
        c.note = note_index("C-3");
        c.sample = slot[b];
        c.effect = 0xC;
        c.param = volume;
    }
}

// A chord played by the pad through arpeggio: the root with its volume on the
// first row, then the arpeggio (minor "037", major "047") on the others.
void arp_bar(mod_pattern &p, int ch, int bar, const char *root, const char *arp, int volume,
             int sample = kPad, int rows = 16) {
    mod_cell &c = p.cell[16 * bar][ch];
    c.note = note_index(root);
    c.sample = sample;
    c.effect = 0xC;
    c.param = volume;
    int v = hex(arp, arp);
    for (int r = 1; r < rows; ++r) {
        mod_cell &d = p.cell[16 * bar + r][ch];
        d.effect = v >> 8;
        d.param = v & 0xFF;
    }
}

// A bass bar from a rhythm: R root, O octave up, F fifth, '.' rest, 'x' silence.
// A volume above 0 is set on every note.
void bass_bar(mod_pattern &p, int bar, const char *root, const char *rhythm, int volume = 0) {
    int n = note_index(root);
    int row = 16 * bar;
    for (const char *r = rhythm; *r; ++r) {
        if (*r == ' ') continue;
        mod_cell &c = p.cell[row][1];
        int k = *r == 'R' ? n : *r == 'O' ? n + 12 : *r == 'F' ? n + 7 : -1;
        if (k >= 0) {
            c.note = k;
            c.sample = kBass;
            if (volume > 0) {
                c.effect = 0xC;
                c.param = volume;
            }
        } else if (*r == 'x') {
            c.effect = 0xC;
            c.param = 0;
        }
        ++row;
    }
}

// A broken chord on the pluck: the three notes in turn on every row of a bar,
// the first loud, the second softer, the third softest.
void broken_chord(mod_pattern &p, int ch, int bar, const char *a, const char *b, const char *c,
                  int loud) {
    const char *notes[3] = {a, b, c};
    const int volume[3] = {loud, loud * 3 / 4, loud / 2};
    for (int r = 0; r < 16; ++r) {
        mod_cell &cell = p.cell[16 * bar + r][ch];
        cell.note = note_index(notes[r % 3]);
        cell.sample = kPluck;
        cell.effect = 0xC;
        cell.param = volume[r % 3];
    }
}

std::string rep(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s + " ";
    return out;
}

// ---- drum bars (16 rows) ----------------------------------------------
const char *kFour = "K . h . K . h . K . h . K . h h";   // four on the floor
const char *kGroove = "K . h . S . h K . K h . S . h h"; // main groove
const char *kDrive = "K . o . S . o K . K o . S . o h";  // open hats on the off-beats
const char *kHalf = "K . j . . . j . S . j . . . j .";   // half time
const char *kFillS = "K . h . S . h K . K S . S S S S";  // snare fill
const char *kFillT = "K . h . S . h K T . T m . m t t";  // tom fill

// Bass rhythm locked to the kicks of kGroove (rows 0, 7, 9).
const char *kBassMain = "R . . R . . . R . R . R . . O .";
const char *kBass8 = "R . R . R . R . R . R . R . R O";
const char *kBass16 = "R R O R R R O R R R O R R R O R";

// ---- the patterns --------------------------------------------------------

// 0: intro, A minor, Am F C G. The drone opens; chords swell; a plucked motif with echoes.
void intro_a(mod_pattern &p) {
    put(p, 1, 0, kDrone, kDroneNote);
    chords(p, {kChordAm, kChordF, kChordC, kChordG}, 0x1E);
    // The first chord swells in: from volume 6, five more per row for five rows.
    p.cell[0][2].param = 0x06;
    put(p, 2, 1, 0, "./A10 ./A10 ./A10 ./A10 ./A10");
    put(p, 0, 48, 0, "j . . . j . . . j . j . j j j/C20 j/C24");
    put(p, 3, 0, kPluck,
        "A-2/C24 . . A-2/C10 . . E-3/C20 . . E-3/C0C . . C-3/C1C . . | "
        "C-3/C20 . . C-3/C0C . . A-2/C1C . . A-2/C0A . . F-2/C18 . . | "
        "G-2/C24 . . G-2/C10 . . C-3/C20 . . C-3/C0C . . E-3/C1C . . | "
        "D-3/C20 . . D-3/C0C . . B-2/C1C . . B-2/C0A . . G-2/C18 . .");
}

// 1: intro continued; a bell under the text strips at rows 0 and 32; drums step in at row 48.
void intro_b(mod_pattern &p) {
    chords(p, {kChordAm, kChordF, kChordC, kChordG}, 0x26);
    put(p, 0, 0, 0, "B/C20");
    put(p, 0, 32, 0, "B/C20");
    put(p, 0, 48, 0, "K . h . K . h . K . h . S/C20 S/C28 S/C34 .");
    put(p, 3, 0, kBell, "A-2/C28");
    put(p, 3, 3, kPluck,
        ". . E-3/C20 . . E-3/C0C . . C-3/C1C . . D-3/C1C | "
        "C-3/C20 . . C-3/C0C . . A-2/C1C . . A-2/C0A . . F-2/C18 . . |");
    put(p, 3, 32, kBell, "E-3/C28");
    put(p, 3, 35, kPluck, ". . G-3/C20 . . G-3/C0C . . E-3/C1C . . D-3/C1C");
    put(p, 3, 48, kPluck,
        "D-3/C24 E-3/C10 G-3/C24 D-3/C10 E-3/C24 G-3/C10 D-3/C24 E-3/C10 "
        "B-2/C28 D-3/C14 G-3/C2C B-2/C14 D-3/C30 G-3/C18 B-3/C34 D-3/C18");
}

// 2: build under the tunnel, A minor, Dm Em F G: four on the floor, eighth-note bass,
// pad arpeggios and plucked sixteenths; the snare joins at row 32.
void build_a(mod_pattern &p) {
    put(p, 0, 0, 0, rep(kFour, 2) + rep(kGroove, 2));
    const char *roots[4] = {"D-2", "E-2", "F-2", "G-2"};
    const char *arps[4] = {"037", "037", "047", "047"};
    for (int b = 0; b < 4; ++b) {
        bass_bar(p, b, roots[b], kBass8);
        arp_bar(p, 2, b, roots[b], arps[b], 0x14 + 4 * b);
    }
    broken_chord(p, 3, 0, "D-3", "F-3", "A-3", 0x1C);
    broken_chord(p, 3, 1, "E-3", "G-3", "B-3", 0x1C);
    broken_chord(p, 3, 2, "F-3", "A-3", "C-3", 0x20);
    broken_chord(p, 3, 3, "G-3", "B-3", "D-3", 0x20);
}

// 3: the build rises: kick and snare in eighths at row 32, sixteenth snares at 48, a tom
// run at 60; the riser takes channel 3 from row 32; the bass goes to sixteenths.
void build_b(mod_pattern &p) {
    put(p, 0, 0, 0,
        rep(kGroove, 1) + kFillS + " " + "K . S/C2C . K . S/C34 . K . S/C3C . K . S . " +
            "K S/C30 S/C34 S/C38 K S/C3C S/C40 S/C40 K S S S T T m t");
    const char *roots[4] = {"D-2", "E-2", "F-2", "G-2"};
    const char *arps[4] = {"037", "037", "047", "047"};
    for (int b = 0; b < 4; ++b) {
        bass_bar(p, b, roots[b], b < 2 ? kBass8 : kBass16);
        arp_bar(p, 2, b, roots[b], arps[b], 0x20 + 8 * b);
    }
    broken_chord(p, 3, 0, "D-3", "F-3", "A-3", 0x24);
    broken_chord(p, 3, 1, "E-3", "G-3", "B-3", 0x28);
    put(p, 3, 32, 0, "R");
    put(p, 3, 63, 0, "./C00"); // the riser stops a row early, so the downbeat lands in a gap
}

// Lead melody of the main section over Am F G E (rows 4-30 and 40-63; the break leaves 31-39).
void main_lead(mod_pattern &p) {
    put(p, 3, 0, 0, "X ./A02 ./A02 ./A02"); // the crash fades before the lead takes the channel
    put(p, 3, 4, kLead,
        "A-2/C24 . C-3 . E-3 ./443 ./443 D-3 ./443 . C-3 . | "
        "C-3 ./443 . A-2 . C-3 . F-3 ./444 ./444 ./444 E-3/310 ./310 . D-3 .");
    put(p, 3, 31, 0, "D");
    put(p, 3, 40, kLead,
        "D-3/C24 ./443 B-2 . | "
        "B-2 ./443 ./443 . G#2 . B-2 . E-3 ./444 ./444 ./444 ./A02 ./A02 ./A02 ./A02");
}

// 4 (position 4): the main section, A minor, Am F G E. A break from row 31 to 39,
// where only the chord and a falling sweep remain; the groove comes back at row 40.
// 9 (position 6, `lifted`): the same section played harder on its return: open hats
// on the off-beats, a clap on the last backbeats and a driving bass in the first bar.
void main_a(mod_pattern &p, bool lifted) {
    if (lifted) {
        put(p, 0, 0, 0, std::string(kDrive) + " K . o . S . o K . K o . C . o " + "./C00");
        put(p, 0, 40, 0, "K . o . S . o K | K . o . C . o K . K S . S S S S");
    } else {
        put(p, 0, 0, 0, rep(kGroove, 1) + "K . h . S . h K . K h . S . h " + "./C00");
        put(p, 0, 40, 0, "K . h . S . h K | K . h . S . h K . K S . S S S S");
    }
    chords(p, {kChordAm, kChordF, kChordG, kChordE}, 0x2C);
    bass_bar(p, 0, "A-1", lifted ? kBass8 : kBassMain);
    bass_bar(p, 1, "F-1", "R . . R . . . R . R . R . . O x");
    bass_bar(p, 2, "G-1", ". . . . . . . . R . . R R . O .");
    bass_bar(p, 3, "E-1", kBassMain);
    main_lead(p);
}

// 5 (positions 5 and 13): the main section again with accents at rows 2, 16, 34 and 60.
void main_b(mod_pattern &p) {
    put(p, 0, 0, 0,
        std::string("K . C . S . h K . K h . S . h h | ") +
            "K/C40 . h . S . h K . K h . S . o . | " + "K . C . S . h K . K h . S . h h | " +
            "K . h . S . h K . K S . C S S S");
    chords(p, {kChordAm, kChordF, kChordG, kChordE}, 0x2C);
    bass_bar(p, 0, "A-1", kBassMain);
    bass_bar(p, 1, "F-1", kBassMain);
    bass_bar(p, 2, "G-1", kBassMain);
    bass_bar(p, 3, "E-1", kBassMain);
    put(p, 3, 0, kLead,
        "E-3/C24 . ./443 ./443 C-3 . A-2 . | B-2 . C-3 . D-3 ./443 C-3 . "
        "X ./A02 ./A02 A-2/C24 C-3 . F-3 . ./443 ./443 E-3 . ./443 C-3 . . "
        "D-3 . B-2 . G-2 . G-2/C12 . B-2/C24 . D-3 . G-3 ./443 ./443 . "
        "G#2 . B-2 . E-3 ./444 ./444 ./444 E-3/C14 . . . X ./A02 ./A02 ./A02");
}

// 6 (position 7): Am F G E, thinning to half time at row 31, a tom fill into the next part.
void main_c(mod_pattern &p) {
    put(p, 0, 0, 0,
        rep(kGroove, 1) + "K . h . S . h K . K h . S . h S/C30 " + rep(kHalf, 1) + kFillT);
    chords(p, {kChordAm, kChordF, kChordG, kChordE}, 0x26);
    bass_bar(p, 0, "A-1", kBassMain);
    bass_bar(p, 1, "F-1", kBassMain);
    bass_bar(p, 2, "G-1", "R . . . . . . . R . . . . . F .");
    bass_bar(p, 3, "E-1", "R . . . . . . . R . R . R R O O");
    put(p, 3, 0, kLead,
        "A-2/C20 . . . C-3 . . . E-3 . ./443 ./443 D-3 . C-3 . | "
        "A-2 . ./443 ./443 ./443 . F-2 . A-2 . C-3 . F-3 ./444 ./444 . ");
    // Echoes: the same line, quieter, three rows late.
    put(p, 3, 31, kPluck,
        "B-2/C20 . . B-2/C0C . . D-3/C1C . . D-3/C0A . . G-3/C18 . . G-3/C0A "
        "G#2/C20 . . G#2/C0C . . B-2/C1C . . B-2/C0A . . E-3/C18 . . E-3/C0A");
}

// 7 (position 8): D minor, Dm Bb C Dm, switching every 16 rows between the
// full groove and half time; a hit at row 38 (boom and bell) under the text flash.
// 8 (position 9, `stripped`): the repeat breathes: half time in the first bar too,
// a bass that only marks the bars, ending on a tom fill into the chorus.
void halves(mod_pattern &p, bool stripped) {
    put(p, 0, 0, 0,
        std::string(stripped ? kHalf : kGroove) + " " + kHalf +
            " K . h . S . B/C40 . K . h . S . h h " + (stripped ? kFillT : kFillS));
    chords(p, {kChordDm, kChordBb, kChordC, kChordDm}, 0x2C);
    bass_bar(p, 0, "D-2", stripped ? "R . . . . . . . R . . . . . . ." : kBassMain);
    bass_bar(p, 1, "A#1", "R . . . . . . . R . . . . . . .");
    bass_bar(p, 2, "C-2", kBassMain);
    bass_bar(p, 3, "D-2", kBass8);
    put(p, 3, 0, kLead,
        "D-3/C22 . F-3 . A-3 ./443 ./443 . G-3 . F-3 . E-3 . D-3 . | "
        "D-3/C18 ./443 ./443 ./443 ./A01 ./A01 ./A01 ./A01 F-2/C10 . ./A01 ./A01 . . . . | "
        "E-3/C22 . G-3 . A-3 ./443 . . G-3/C18 . E-3/C10 . . . . . |");
    put(p, 3, 38, kBell, "C-3/C38"); // over the lead's row 38
    put(p, 3, 48, kLead, "F-3/C22 . E-3 . D-3 . C-3 . D-3 ./443 ./443 ./443 A-2/310 ./310 ./310 .");
}

// 10 (position 10): the chorus, relative C major, F G Em Am: restart hit at row 32,
// clap accents at rows 44 and 56 on the direction changes.
void chorus_a(mod_pattern &p) {
    put(p, 0, 0, 0,
        rep(kGroove, 1) + kDrive +
            " K . h . S . h K . K h . C . h h | K . h . S . h K C . h . S S S S");
    chords(p, {kChordF, kChordG, kChordEm, kChordAm}, 0x2C);
    bass_bar(p, 0, "F-1", kBassMain);
    bass_bar(p, 1, "G-1", kBassMain);
    bass_bar(p, 2, "E-1", kBassMain);
    bass_bar(p, 3, "A-1", kBass8);
    put(p, 3, 0, kLead,
        "A-2/C28 . C-3 . F-3 . E-3 . F-3 ./444 ./444 . A-3/C20 . G-3 . | "
        "D-3/C28 . ./443 ./443 B-2 . D-3 . G-3 ./444 ./444 ./444 F-3 . E-3 . | "
        "X ./A02 ./A02 ./A02 B-2/C28 . E-3 . G-3/C20 . B-2 . E-3 ./444 ./444 . | "
        "C-3/C28 . E-3 . A-3 ./444 ./444 ./444 C-3/C14 . E-3/C10 . A-3/C0A . . .");
}

// 11 (position 11): Am F Am E with stutter hits on rows 1-3 and 32-36: stab and snare on
// every row, as the clip restarts on each.
void chorus_b(mod_pattern &p) {
    put(p, 0, 0, 0,
        std::string("K S S S S . h K . K h . S . h h | ") + kGroove +
            " K S S S S S S . S . h K . K S S | " + kFillS);
    put(p, 2, 0, kStab, ". C-3 C-3 C-3");
    put(p, 2, 32, kStab, "C-3 C-3 C-3 C-3 C-3");
    mod_cell &f = p.cell[16][2], &e = p.cell[48][2];
    f = {note_index("C-3"), kChordF, 0xC, 0x2C};
    e = {note_index("C-3"), kChordE, 0xC, 0x2C};
    put(p, 2, 5, kChordAm, "C-3/C26");
    put(p, 2, 37, kChordAm, "C-3/C26");
    bass_bar(p, 0, "A-1", "R R R R . . . R . R . R . . O .");
    bass_bar(p, 1, "F-1", kBassMain);
    bass_bar(p, 2, "A-1", "R R R R R . . R . R . R . . O .");
    bass_bar(p, 3, "E-1", kBass8);
    put(p, 3, 1, 0, "C C C");
    put(p, 3, 32, 0, "C C C C C");
    put(p, 3, 4, kLead,
        "E-3/C24 . D-3 . C-3 . B-2 . A-2 ./443 ./443 ./443 | "
        "A-2 . C-3 . F-3 . ./444 ./444 E-3 . D-3 . C-3 ./443 ./443 . |");
    put(p, 3, 37, kLead,
        "E-3/C24 . ./443 ./443 C-3 . A-2 . G#2 . B-2 | "
        "E-3 . ./444 ./444 ./444 ./444 D-3 . C-3 . B-2 . G#2 ./443 ./443 ./443");
}

// 12 (position 12): back in the tunnel, E minor colour, Em C Am Em: sparse, kick and long
// bass, pad arpeggios, bell echoes; a dip at row 31 and tom flickers at rows 40, 42, 44.
void tunnel_b(mod_pattern &p) {
    put(p, 0, 0, 0,
        rep(kFour, 1) + "K . h . K . h . K . h . K . h D " + "K . h . K . h . T . m . t . h h " +
            kFour);
    const char *roots[4] = {"E-2", "C-2", "A-1", "E-2"};
    const char *arps[4] = {"037", "047", "037", "037"};
    for (int b = 0; b < 4; ++b) arp_bar(p, 2, b, roots[b], arps[b], 0x24);
    bass_bar(p, 0, "E-1", "R . . . . . . . R . . . . . O .");
    bass_bar(p, 1, "C-2", "R . . . . . . . R . . . . . O .");
    bass_bar(p, 2, "A-1", "R . . . . . . . R . . . . . O .");
    bass_bar(p, 3, "E-1", "R . . . . . . . R . . . R . O .");
    put(p, 3, 0, kBell,
        "B-2/C24 . . B-2/C10 . . G-2/C1C . . G-2/C0A . . E-3/C18 . . . | "
        "C-3/C24 . . C-3/C10 . . E-3/C1C . . E-3/C0A . . G-3/C18 . . . | "
        "A-2/C24 . . A-2/C10 . . C-3/C1C . . C-3/C0A . . E-3/C18 . . . | "
        "B-2/C24 . . B-2/C10 . . E-3/C1C . . E-3/C0A . . G-3/C18 . . .");
}

// 13 (position 14): D minor, Dm Bb F C: half time under the blur at rows 16-31,
// full again at 32 with the hit at row 38.
void halves_b(mod_pattern &p) {
    put(p, 0, 0, 0,
        std::string(kGroove) + " " + kHalf + " K . h . S . B/C40 . K . h . S . h h " + kFillS);
    chords(p, {kChordDm, kChordBb, kChordF, kChordC}, 0x2C);
    bass_bar(p, 0, "D-2", kBassMain);
    bass_bar(p, 1, "A#1", "R . . . . . . . R . . . . . . .");
    bass_bar(p, 2, "F-1", kBassMain);
    bass_bar(p, 3, "C-2", kBass8);
    for (int b = 0; b < 4; ++b) {
        const char *r[4] = {"D-3", "A#2", "F-3", "C-3"};
        const char *a[4] = {"037", "047", "047", "047"};
        if (b == 1 || b == 3) continue; // the blur bar keeps only the chord
        arp_bar(p, 3, b, r[b], a[b], 0x18, kPluck, b == 2 ? 6 : 16);
    }
    put(p, 3, 38, kBell, "A-2/C38");
    put(p, 3, 48, kSwell, "C-3");
    // The swell and the fill stop a row before the downbeat, which then lands in a gap.
    put(p, 3, 63, 0, "./C00");
    p.cell[63][0] = mod_cell{};
}

// 16 (position 15): the build-up into the climax over Dm Bb F C. The lead climbs
// through all four bars; half time under the blur at rows 16-31; the hit at row
// 38 under the text flash; then a snare roll, eighths to sixteenths, grows into
// the downbeat while the riser takes the chords' channel from row 32. Everything
// stops a row early, so the climax's first beat lands in a gap.
void build_up(mod_pattern &p) {
    put(p, 0, 0, 0,
        std::string(kGroove) + " " + kHalf + " K . h . S . B/C40 . S . S . S . S S | " +
            "S S S S S S S S S S S S S S S .");
    chords(p, {kChordDm, kChordBb, kChordF, kChordC}, 0x2C);
    p.cell[48][2] = mod_cell{};
    put(p, 2, 32, 0, "R");
    put(p, 2, 63, 0, "./C00");
    bass_bar(p, 0, "D-2", kBassMain);
    bass_bar(p, 1, "A#1", "R . . . . . . . R . . . . . . .");
    bass_bar(p, 2, "F-1", kBass8);
    bass_bar(p, 3, "C-2", "R . R . R . R . R R R R R R R x");
    put(p, 3, 0, kLead,
        "D-3/C24 . F-3 . A-3 ./443 ./443 . G-3 . F-3 . E-3 . D-3 . | "
        "D-3 . F-3 . A#2 ./443 ./443 . D-3 . F-3 . A-3 ./444 ./444 . | "
        "C-3 . F-3 . A-3 ./444 ./444 . C-3 . F-3 . A-3 . C-3 . | "
        "C-3 E-3 G-3 C-3 E-3 G-3 A-3 G-3 E-3 G-3 A-3 B-3 ./444 ./444 ./444 ./C00");
}

// 14 (position 16): the climax, A minor, F G Am E: claps on the backbeat, sixteenth bass,
// the lead an octave up; crashes at rows 0 and 32, accents at 48 and 56.
void climax_a(mod_pattern &p) {
    put(p, 0, 0, 0,
        "K . o . C . o K . K o . C . o h | K . o . C . o K . K o . C . o S | "
        "K . o . C . o K . K o . C . o h | C . o . C . o K C . o . S S S S");
    chords(p, {kChordF, kChordG, kChordAm, kChordE}, 0x3C);
    bass_bar(p, 0, "F-1", kBass16, 0x2A);
    bass_bar(p, 1, "G-1", kBass16, 0x2A);
    bass_bar(p, 2, "A-1", kBass16, 0x2A);
    bass_bar(p, 3, "E-1", kBass16, 0x2A);
    put(p, 3, 0, 0, "X ./A04");
    put(p, 3, 2, kLead,
        "A-2/C30 C-3 F-3 . A-3 ./444 ./444 . G-3 . F-3 . E-3 . | "
        "D-3 . G-3 . B-3 ./444 ./444 ./444 A-3 . G-3 . F-3 . E-3 . |");
    put(p, 3, 32, 0, "X ./A04");
    put(p, 3, 34, kLead,
        "C-3/C30 E-3 A-3 . ./444 ./444 B-3 . C-3 ./444 ./444 . G#2 . | "
        "B-2 . E-3 . G#3 ./444 ./444 ./444 B-3/C20 ./A02 ./A02 ./A02 ./A02 ./A02");
}

// 15 (position 17): the climax with its stutter hits at rows 1-3 and 32-36, Am F Am E,
// closing on E for the resolution.
void climax_b(mod_pattern &p) {
    put(p, 0, 0, 0,
        "K C C C C . o K . K o . C . o h | K . o . C . o K . K o . C . o h | "
        "K C C C C C C . C . o K . K o h | K . o . C . o K C . C . S S S S");
    put(p, 2, 0, kStab, ". C-3 C-3 C-3");
    put(p, 2, 32, kStab, "C-3 C-3 C-3 C-3 C-3");
    p.cell[16][2] = {note_index("C-3"), kChordF, 0xC, 0x3C};
    p.cell[48][2] = {note_index("C-3"), kChordE, 0xC, 0x3C};
    put(p, 2, 5, kChordAm, "C-3/C36");
    put(p, 2, 37, kChordAm, "C-3/C36");
    bass_bar(p, 0, "A-1", kBass16, 0x2A);
    bass_bar(p, 1, "F-1", kBass16, 0x2A);
    bass_bar(p, 2, "A-1", kBass16, 0x2A);
    bass_bar(p, 3, "E-1", kBass16, 0x2A);
    put(p, 3, 1, 0, "B B B");
    put(p, 3, 4, kLead,
        "E-3/C30 . A-3 . ./444 ./444 G-3 . F-3 . E-3 . | "
        "F-3 . A-3 . C-3 . ./444 ./444 B-2 . A-2 . G-2 ./443 ./443 . |");
    put(p, 3, 32, 0, "B B B B B");
    put(p, 3, 37, kLead,
        "E-3/C30 . G#3 . B-3 ./444 ./444 A-3 . G#3 . | "
        "E-3 . ./444 ./444 ./444 ./444 G#2 . B-2 . D-3 . E-3 ./A02 ./A02 ./A02");
}

// 17 (position 18): the end. A major, the final chord with boom and crash on row 0;
// the bass fades by volume slides and a bell echo fades; the chord rings through row 40,
// the show's last, and is gone by row 41.
void ending(mod_pattern &p) {
    put(p, 0, 0, 0, "B");
    put(p, 2, 0, kFinal, kFinalNote);
    put(p, 1, 0, kBass, "A-1/C24 ./A01 ./A01 ./A01 ./A01 ./A01 ./A01 ./A01 ./A01 ./A01 ./A01");
    put(p, 3, 0, 0, "X");
    put(p, 3, 16, kBell, "A-2/C14 . . A-2/C0A . . A-2/C06");
}

// ---- levels ----------------------------------------------------------------
// The patterns are written at the volumes of a plain mix; the level stage then
// shapes the song: how loud each section is against the others (breakdowns
// drop, builds rise, the climax stands above the rest) and how the left and
// right sides weigh against each other at the default pans (channels 0 and 2
// lean left, 1 and 3 right).

// Scales the volume of channel ch over rows [from, to): gain goes in a straight
// line (in dB) from db_from at row `from` to db_to at row to - 1. A note takes
// its Cxx, or its sample's default volume when it sets none; an effect-only
// Cxx is scaled too. A tone-portamento note drops its sample number, so it
// keeps the scaled volume instead of its sample's default.
void level(mod_pattern &p, const std::vector<mod_sample> &samples, int ch, double db_from,
           double db_to, int from = 0, int to = kRows) {
    for (int r = from; r < to; ++r) {
        double db =
            to - from > 1 ? db_from + (db_to - db_from) * (r - from) / (to - 1 - from) : db_from;
        double gain = std::pow(10.0, db / 20.0);
        mod_cell &c = p.cell[r][ch];
        auto scaled = [gain](int v) { return (int)std::clamp(std::lround(v * gain), 0L, 64L); };
        if (c.effect == 0xC) {
            c.param = scaled(c.param);
        } else if (c.note >= 0 && c.effect == 0x3) {
            c.sample = 0;
        } else if (c.note >= 0 && c.effect == 0 && c.param == 0 && c.sample > 0) {
            c.effect = 0xC;
            c.param = scaled(samples[c.sample - 1].volume);
        } else if (c.note >= 0) {
            std::fprintf(stderr, "assetgen: row %d channel %d: a note whose level cannot be set\n",
                         r, ch);
            std::exit(1);
        }
    }
}

// Level of one stored pattern: a gain per channel (dB) for the whole pattern.
struct pattern_level {
    int pattern;
    double db[kChannels];
};

// The section levels, channels 0 (drums), 1 (bass), 2 (chords), 3 (lead). The
// gains were read off per-position renders: the body of the song sits 2 to 3 dB
// under the climax (patterns 14 and 15), the breakdowns (6, 12) lower still,
// and where the right side would outweigh the left, channels 1 and 3 sit lower
// than 0 and 2 (or the other way round), so each position's sides lie within
// 1 dB of each other.
const pattern_level kLevels[] = {
    {0, {0, -0.3, 0, -0.8}},        {1, {-1.8, 0, -1.8, 1.6}},      {2, {-1.3, 0, -1.3, 0}},
    {3, {-1.2, 1.1, -0.5, 1.1}},    {4, {-3.0, -2.6, -2.3, -2.6}},  {5, {-3.0, -3.0, -2.3, -3.0}},
    {6, {-3.1, -2.7, -2.4, -2.7}},  {7, {-1.8, -1.8, -1.1, -1.8}},  {8, {-4.2, -3.5, -3.0, -3.0}},
    {9, {-1.2, -1.0, -0.5, -1.0}},  {10, {-2.2, -2.3, -1.5, -2.3}}, {11, {-2.8, -2.6, -1.2, -2.6}},
    {12, {-4.1, -3.0, -4.1, -3.0}}, {13, {-2.2, 0.5, -2.2, 3.0}},   {14, {-0.3, -5.5, 0.5, 5.5}},
    {15, {-0.3, -5.0, 0.5, 2.5}},   {16, {0.5, -2.5, -3.0, -6.5}},  {17, {-2.2, 2.2, -1.0, 2.2}},
};

// Shapes inside a pattern, on top of its level: channels (a bit per channel)
// going from db_from at row `from` to db_to at row to - 1.
struct volume_ramp {
    int pattern, channels, from, to;
    double db_from, db_to;
};

const volume_ramp kRamps[] = {
    {3, 0b0111, 0, 32, -3.0, 0.0},     // the build rises to its snare roll
    {6, 0b1111, 31, 48, -3.0, -3.0},   // the half-time bar of the breakdown drops
    {6, 0b0111, 48, 64, -3.0, 0.0},    // and its tom fill climbs back
    {13, 0b0111, 16, 32, -3.0, -3.0},  // the blurred bar drops
    {13, 0b0111, 48, 64, -2.0, 1.0},   // the swell rises into the build-up
    {16, 0b0011, 0, 32, -3.0, -3.0},   // the build-up starts held back
    {16, 0b0001, 40, 63, -12.0, -1.0}, // and its snare roll grows into the climax
    {16, 0b0010, 32, 64, 2.0, 6.0},    // over a bass pushing harder
    {16, 0b1000, 0, 63, -3.0, 1.0},    // and the lead climbs with it
};

void set_levels(mod_song &song) {
    for (const pattern_level &l : kLevels)
        for (int ch = 0; ch < kChannels; ++ch)
            if (l.db[ch] != 0)
                level(song.patterns[l.pattern], song.samples, ch, l.db[ch], l.db[ch]);
    for (const volume_ramp &r : kRamps)
        for (int ch = 0; ch < kChannels; ++ch)
            if (r.channels >> ch & 1)
                level(song.patterns[r.pattern], song.samples, ch, r.db_from, r.db_to, r.from, r.to);
}

} // namespace

int octaves_up(int sample) {
    switch (sample) {
    case kSnare:
    case kHat:
    case kOpenHat:
    case kClap:
    case kCrash:
    case kLead:
        return 1;
    default:
        return 0;
    }
}

void compose(mod_song &song) {
    song.patterns.assign(kStoredPatterns, mod_pattern{});
    std::vector<mod_pattern> &p = song.patterns;
    intro_a(p[0]);
    intro_b(p[1]);
    build_a(p[2]);
    build_b(p[3]);
    main_a(p[4], false);
    main_b(p[5]);
    main_c(p[6]);
    halves(p[7], false);
    halves(p[8], true);
    main_a(p[9], true);
    chorus_a(p[10]);
    chorus_b(p[11]);
    tunnel_b(p[12]);
    halves_b(p[13]);
    climax_a(p[14]);
    climax_b(p[15]);
    build_up(p[16]);
    ending(p[17]);
    set_levels(song);
    // Song positions 0..18 and the pattern each plays; every stored pattern is played.
    song.order = {0, 1, 2, 3, 4, 5, 9, 6, 7, 8, 10, 11, 12, 5, 13, 16, 14, 15, 17};
}

} // namespace music
