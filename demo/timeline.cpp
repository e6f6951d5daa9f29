/*
 * Holds the show's two score tables, the parts (osat) and the text strips (tekstit). They are
 * written as builder chains and flattened at compile time into plain int32 arrays, which are
 * exported by reference. A music position maps to a row by a linear scan in which the last row
 * whose key is at or below it wins. osat_decode then unpacks a part row into fields. The remaining
 * functions describe rows as text (flag names, hundredths as decimals, clip names taken from asset
 * file names) and list the cue positions where either table changes row.
 */
#include "demo/timeline.h"

#include "data/catalogue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// One osat row, written field by field: part(key) starts with every field 0 (clip countdown,
// no tunnel, speed 0, no triggers, no filters, factor 0) and each call sets one field.
struct part {
    // Column 0 holds the key, the position the part starts at; timeline_lookup compares only this
    // column.
    int32_t cell[kOsatColumns];
    constexpr explicit part(int32_t key) : cell{key, 0, 0, 0, 0, 0} {}
    // Returns a changed copy and leaves *this alone, which lets the rows be chained inside
    // constant expressions.
    constexpr part set(int column, int32_t value) const {
        part p = *this;
        p.cell[column] = value;
        return p;
    }
    // ORs the clip into the effect bits instead of replacing them, so tunnel() before or after it
    // keeps its bit; osat_decode reads the clip back from the low four bits.
    constexpr part clip(int32_t c) const { return set(kOsatEffectBits, cell[kOsatEffectBits] | c); }
    constexpr part tunnel() const {
        return set(kOsatEffectBits, cell[kOsatEffectBits] | kEffectTunnel);
    }
    // Speeds and factors are in hundredths: speed(20) stores 20, which timeline_hundredths prints
    // as 0.20.
    constexpr part speed(int32_t hundredths) const { return set(kOsatVideoSpeed, hundredths); }
    constexpr part triggers(int32_t flags) const { return set(kOsatTriggers, flags); }
    constexpr part filters(int32_t bits) const { return set(kOsatFilterBits, bits); }
    constexpr part factor(int32_t hundredths) const { return set(kOsatSpeedFactor, hundredths); }
};

// One tekstit row: text(key) starts with no strip at 0,0.
struct text {
    // Column 0 is the key here too. A row starts as kNoText at 0,0, so none() only restates the
    // default.
    int32_t cell[kTekstitColumns];
    constexpr explicit text(int32_t key) : cell{key, kNoText, 0, 0} {}
    constexpr text strip(int32_t s) const {
        text t = *this;
        t.cell[kTekstitIndex] = s;
        return t;
    }
    constexpr text none() const { return strip(kNoText); }
    // Sets both coordinates together; the rows give them even where no strip is drawn.
    constexpr text at(int32_t x, int32_t y) const {
        text t = *this;
        t.cell[kTekstitX] = x;
        t.cell[kTekstitY] = y;
        return t;
    }
};

// clang-format off
// The parts of the show: from its key on, a part shows a clip (or none) at a video speed in
// hundredths, optionally over the tunnel, with start-of-part triggers, filters and a speed
// factor in hundredths (the tunnel's threshold, the film strip's speed). The comment is the
// row number.
constexpr part kParts[] = {
    part(0).clip(kClipHands).speed(20), // 0
    part(100).clip(kClipHands).speed(10), // 1
    part(148).clip(kClipHands).speed(20).triggers(kTrigReverse), // 2
    part(200).clip(kClipMatch).tunnel().speed(100).factor(10), // 3
    part(232).clip(kClipReel).tunnel().speed(100).factor(40), // 4
    part(300).clip(kClipMatch).tunnel().speed(200).factor(100), // 5
    part(332).clip(kClipNut).speed(100).filters(kFilterFilmStrip).factor(-100), // 6
    part(348).clip(kClipNut).speed(10).filters(kFilterFilmStrip).factor(100), // 7
    part(360).clip(kClipNut).speed(400).filters(kFilterFilmStrip), // 8
    part(400).clip(kClipWalker).speed(80), // 9
    part(431).clip(kClipPour).speed(80).triggers(kTrigClearFeedback), // 10
    part(440).clip(kClipPour).speed(80).filters(kFilterFeedback), // 11
    part(500).clip(kClipWalker).speed(100).factor(120), // 12
    part(502).clip(kClipWalker).speed(100).triggers(kTrigReverse).factor(80), // 13
    part(516).clip(kClipWalker).speed(50).triggers(kTrigReverse).factor(50), // 14
    part(532).clip(kClipPour).speed(100).factor(40), // 15
    part(534).clip(kClipPour).speed(100).triggers(kTrigReverse).factor(50), // 16
    part(560).clip(kClipPour).speed(150).triggers(kTrigReverse).factor(80), // 17
    part(600).clip(kClipFace).speed(60), // 18
    part(631).clip(kClipPour).speed(50).triggers(kTrigClearFeedback), // 19
    part(640).clip(kClipPour).speed(80).filters(kFilterFeedback), // 20
    part(700).clip(kClipFace).speed(100).factor(1), // 21
    part(731).clip(kClipWalker).speed(50).factor(120), // 22
    part(800).clip(kClipHands).speed(100).filters(kFilterFilmStrip).factor(100), // 23
    part(816).clip(kClipHands).speed(100).triggers(kTrigReverse).filters(kFilterBlur)
             .factor(-100), // 24
    part(832).clip(kClipHands).speed(100).triggers(kTrigReverse).filters(kFilterFilmStrip)
             .factor(100), // 25
    part(916).clip(kClipHands).speed(100).triggers(kTrigReverse).filters(kFilterBlur)
             .factor(-100), // 26
    part(932).clip(kClipHands).speed(100).filters(kFilterFilmStrip).factor(100), // 27
    part(948).clip(kClipHands).speed(400).factor(100), // 28
    part(956).clip(kClipHands).speed(50).factor(100), // 29
    part(1000).clip(kClipDancer).speed(80), // 30
    part(1032).clip(kClipCountdown).speed(200).triggers(kTrigRestartClip), // 31
    part(1044).clip(kClipCountdown).speed(200).triggers(kTrigReverse), // 32
    part(1056).clip(kClipCountdown).speed(50).triggers(kTrigReverse), // 33
    part(1100).clip(kClipDancer).speed(80), // 34
    part(1101).clip(kClipDancer).speed(80).triggers(kTrigRestartClip), // 35
    part(1102).clip(kClipDancer).speed(80).triggers(kTrigRestartClip), // 36
    part(1103).clip(kClipDancer).speed(80).triggers(kTrigRestartClip), // 37
    part(1132).clip(kClipCountdown).speed(200).triggers(kTrigRestartClip), // 38
    part(1133).clip(kClipCountdown).speed(200).triggers(kTrigRestartClip), // 39
    part(1134).clip(kClipCountdown).speed(200).triggers(kTrigRestartClip), // 40
    part(1135).clip(kClipCountdown).speed(200).triggers(kTrigRestartClip), // 41
    part(1136).clip(kClipCountdown).speed(200).triggers(kTrigRestartClip), // 42
    part(1140).clip(kClipCountdown).speed(200).triggers(kTrigReverse), // 43
    part(1156).clip(kClipCountdown).speed(50).triggers(kTrigReverse), // 44
    part(1200).clip(kClipPour).tunnel().speed(80).factor(100), // 45
    part(1231).clip(kClipWalker).tunnel().speed(80).factor(20), // 46
    part(1240).clip(kClipWalker).tunnel().speed(80).factor(100), // 47
    part(1242).clip(kClipWalker).tunnel().speed(80).factor(20), // 48
    part(1244).clip(kClipWalker).tunnel().speed(80).factor(100), // 49
    part(1300).clip(kClipPour).tunnel().speed(100), // 50
    part(1302).clip(kClipPour).tunnel().speed(100).triggers(kTrigReverse), // 51
    part(1316).clip(kClipPour).tunnel().speed(50).triggers(kTrigReverse), // 52
    part(1332).clip(kClipWalker).tunnel().speed(100), // 53
    part(1334).clip(kClipWalker).tunnel().speed(100).triggers(kTrigReverse), // 54
    part(1360).clip(kClipWalker).tunnel().speed(150).triggers(kTrigReverse), // 55
    part(1400).clip(kClipFinger).tunnel().speed(100).factor(100), // 56
    part(1416).clip(kClipFinger).speed(100).filters(kFilterBlur).factor(-100), // 57
    part(1432).clip(kClipFinger).tunnel().speed(100).factor(100), // 58
    part(1500).clip(kClipFinger).tunnel().speed(100).factor(100), // 59
    part(1516).clip(kClipFinger).speed(100).filters(kFilterBlur).factor(-100), // 60
    part(1532).clip(kClipFinger).tunnel().speed(100).factor(100), // 61
    part(1600).clip(kClipDancer).speed(80).triggers(kTrigBlox).filters(kFilterBlocks), // 62
    part(1632).clip(kClipCountdown).speed(50).triggers(kTrigRestartClip)
              .filters(kFilterBlocks), // 63
    part(1648).clip(kClipCountdown).speed(50).triggers(kTrigReverse).filters(kFilterBlocks), // 64
    part(1656).clip(kClipCountdown).speed(200).triggers(kTrigReverse).filters(kFilterBlocks), // 65
    part(1700).clip(kClipDancer).speed(80).filters(kFilterBlocks), // 66
    part(1701).clip(kClipDancer).speed(80).triggers(kTrigRestartClip).filters(kFilterBlocks), // 67
    part(1702).clip(kClipDancer).speed(80).triggers(kTrigRestartClip).filters(kFilterBlocks), // 68
    part(1703).clip(kClipDancer).speed(80).triggers(kTrigRestartClip).filters(kFilterBlocks), // 69
    part(1732).clip(kClipCountdown).speed(150).triggers(kTrigRestartClip)
              .filters(kFilterBlocks), // 70
    part(1733).clip(kClipCountdown).speed(150).triggers(kTrigRestartClip)
              .filters(kFilterBlocks), // 71
    part(1734).clip(kClipCountdown).speed(150).triggers(kTrigRestartClip)
              .filters(kFilterBlocks), // 72
    part(1735).clip(kClipCountdown).speed(150).triggers(kTrigRestartClip)
              .filters(kFilterBlocks), // 73
    part(1736).clip(kClipCountdown).speed(150).triggers(kTrigRestartClip)
              .filters(kFilterBlocks), // 74
    part(1740).clip(kClipCountdown).speed(150).triggers(kTrigReverse).filters(kFilterBlocks), // 75
    part(1800).clip(kClipCountdown).speed(150).triggers(kTrigFilm | kTrigReverse)
              .filters(kFilterFilmStrip).factor(10), // 76
};

// The text strips over the picture: from its key on, a strip (or none) at x, y. The comment is
// the row number.
// Quirk: the last row's key (1700) is below those of the six rows before it on purpose: the
// lookup lets the last match win, so from 1700 on no text is drawn and rows 34 to 39 never
// show. Pinned by Timeline.LastTextRowOverridesTheSixBeforeIt.
constexpr text kTexts[] = {
    text(0).none().at(100, 5), // 0
    text(100).strip(kStripFromTheVault).at(100, 5), // 1
    text(132).strip(kStripNitrate).at(100, 5), // 2
    text(200).none().at(100, 5), // 3
    text(400).strip(kStripKeepWalking).at(15, 170), // 4
    text(431).strip(kStripFillItUp).at(15, 170), // 5
    text(500).strip(kStripKeepWalking).at(15, 170), // 6
    text(531).strip(kStripFillItUp).at(15, 170), // 7
    text(600).strip(kStripHoldStill).at(180, 115), // 8
    text(631).strip(kStripFillItUp).at(15, 170), // 9
    text(700).strip(kStripHoldStill).at(180, 115), // 10
    text(731).strip(kStripKeepWalking).at(15, 170), // 11
    text(800).none().at(0, 0), // 12
    text(838).strip(kStripBurn).at(50, 0), // 13
    text(848).none().at(0, 0), // 14
    text(938).strip(kStripBurn).at(50, 0), // 15
    text(948).none().at(0, 0), // 16
    text(1000).strip(kStripOneFrame).at(0, 0), // 17
    text(1012).strip(kStripAtA).at(150, 0), // 18
    text(1032).none().at(150, 0), // 19
    text(1042).strip(kStripTime).at(100, 20), // 20
    text(1100).strip(kStripOneFrame).at(0, 0), // 21
    text(1112).strip(kStripAtA).at(100, 20), // 22
    text(1132).none().at(100, 20), // 23
    text(1142).strip(kStripTime).at(100, 20), // 24
    text(1200).none().at(0, 0), // 25
    text(1438).strip(kStripBurn).at(50, 0), // 26
    text(1448).none().at(0, 0), // 27
    text(1538).strip(kStripBurn).at(50, 0), // 28
    text(1548).none().at(0, 0), // 29
    text(1600).strip(kStripOneFrame).at(0, 0), // 30
    text(1612).strip(kStripAtA).at(150, 0), // 31
    text(1632).none().at(150, 0), // 32
    text(1642).strip(kStripTime).at(100, 20), // 33
    text(1700).strip(kStripOneFrame).at(0, 0), // 34
    text(1702).strip(kStripOneFrame).at(40, 40), // 35
    text(1704).strip(kStripOneFrame).at(80, 0), // 36
    text(1712).strip(kStripAtA).at(100, 20), // 37
    text(1732).none().at(100, 20), // 38
    text(1742).strip(kStripTime).at(100, 20), // 39
    text(1700).none().at(0, 0), // 40
};
// clang-format on

static_assert(sizeof kParts / sizeof kParts[0] == kOsatRows, "one part per osat row");
// The counts must equal the exported array sizes, because the builders below copy kParts[r] and
// kTexts[r] for every r below the row count.
static_assert(sizeof kTexts / sizeof kTexts[0] == kTekstitRows, "one text per tekstit row");

// The rows as plain int32 tables, built at compile time.
struct osat_table {
    // The array is wrapped in a struct so a constexpr function can return it by value.
    int32_t row[kOsatRows][kOsatColumns];
};
struct tekstit_table {
    int32_t row[kTekstitRows][kTekstitColumns];
};

// Runs at compile time. Copying cell by cell lays the rows out as table[row * columns + column],
// the layout that timeline_lookup walks.
constexpr osat_table build_osat() {
    osat_table t{};
    for (int r = 0; r < kOsatRows; ++r)
        for (int c = 0; c < kOsatColumns; ++c) t.row[r][c] = kParts[r].cell[c];
    return t;
}

constexpr tekstit_table build_tekstit() {
    tekstit_table t{};
    for (int r = 0; r < kTekstitRows; ++r)
        for (int c = 0; c < kTekstitColumns; ++c) t.row[r][c] = kTexts[r].cell[c];
    return t;
}

// Constant-initialised, so the tables hold their values before any dynamic initialisation could
// look up a row.
constexpr osat_table kOsat = build_osat();
constexpr tekstit_table kTekstit = build_tekstit();

} // namespace

// Binds to the internal tables' storage, so readers of osat and tekstit see kOsat and kTekstit
// themselves.
const int32_t (&osat)[kOsatRows][kOsatColumns] = kOsat.row;
const int32_t (&tekstit)[kTekstitRows][kTekstitColumns] = kTekstit.row;

// Quirk: every row is visited and the last match wins; the keys are not assumed to increase.
// Pinned by Timeline.LastMatchWinsOverUnsortedKeys.
int timeline_lookup(const int32_t *table, int rows, int columns, int32_t position) {
    // -1 stays when the position is below every key. Row 0 of each table has key 0, so only
    // negative positions get it.
    int found = -1;
    for (int i = 0; i < rows; ++i)
        if (position >= table[i * columns]) found = i;
    return found;
}

// Row index into osat for a music position, or -1 below every key.
int osat_row(int32_t position) {
    return timeline_lookup(&osat[0][0], kOsatRows, kOsatColumns, position);
}

int tekstit_row(int32_t position) {
    return timeline_lookup(&tekstit[0][0], kTekstitRows, kTekstitColumns, position);
}

// part_row must be a valid row (0..kOsatRows-1), as osat_row returns for any position of 0 or
// more.
osat_part osat_decode(int part_row) {
    const int32_t *r = osat[part_row];
    const int32_t effect_bits = r[kOsatEffectBits];
    osat_part p;
    // The clip is the low four bits of the effect bits, taken modulo nvid.
    p.clip = (effect_bits % 16) % nvid;
    p.tunnel = effect_bits & kEffectTunnel;
    // draw_video is false only when kEffectNoClip is set in the effect bits.
    p.draw_video = (effect_bits & kEffectNoClip) == 0;
    p.video_speed = r[kOsatVideoSpeed];
    p.triggers = r[kOsatTriggers];
    p.filter_bits = r[kOsatFilterBits];
    p.speed_factor = r[kOsatSpeedFactor];
    return p;
}

// Picks one start-of-part action. When a row carries several flags, only the first one in kInOrder
// counts. Row 76 has kTrigFilm | kTrigReverse and gives kTrigFilm. A row with only kTrigReverse
// gives 0, since the reversal is not in this list.
int32_t osat_start_action(int32_t triggers) {
    static const int32_t kInOrder[] = {kTrigBlox, kTrigFilm, kTrigClearFeedback, kTrigRestartClip};
    for (const int32_t flag : kInOrder)
        if (triggers & flag) return flag;
    return 0;
}

namespace {

// Pairs a bit with the words printed for it.
struct flag_name {
    int32_t bit;
    const char *name;
};

// Trigger flags in the order osat_start_action tries them, then the reversal.
const flag_name kTriggerNames[] = {{kTrigBlox, "blocks mark"},
                                   {kTrigFilm, "film timing"},
                                   {kTrigClearFeedback, "clear feedback"},
                                   {kTrigRestartClip, "restart clip"},
                                   {kTrigReverse, "reverse"}};
// Filter bits in the order the chain runs them (text, maf blur, feedback, blocks, film strip).
const flag_name kFilterNames[] = {{kFilterBlur, "blur"},
                                  {kFilterFeedback, "feedback"},
                                  {kFilterBlocks, "blocks"},
                                  {kFilterFilmStrip, "film strip"}};

// snprintf onto the end of out[0 .. size), keeping *length at what is really there.
void append(char *out, int size, int *length, const char *format, ...) {
    // Returns at once when there is no buffer or it is already full, so appends after a truncation
    // leave the text unchanged.
    if (size <= 0 || *length >= size - 1) return;
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, not what fit.
    const int n = std::vsnprintf(out + *length, static_cast<size_t>(size - *length), format, args);
    va_end(args);
    // Clamps to what was actually written. Example: size 8, length 3, text "abcdefg". Only five
    // bytes remain and n is 7, so length becomes 7 with the terminator at out[7]. A negative n
    // leaves length unchanged.
    if (n > 0) *length += n < size - *length ? n : size - 1 - *length;
}

template <size_t N>
int flag_names(const flag_name (&names)[N], int32_t flags, char *out, int size) {
    // Joins the names of the set bits in table order with " + ". Example: kTrigFilm | kTrigReverse
    // gives "film timing + reverse". Bits with no entry in the table are not printed.
    int length = 0;
    if (size > 0) out[0] = 0;
    for (const flag_name &f : names)
        if (flags & f.bit) append(out, size, &length, "%s%s", length ? " + " : "", f.name);
    // A value with no listed bit, 0 included, prints "none".
    if (length == 0) append(out, size, &length, "none");
    return length;
}

// Room for 23 characters of a clip name plus the terminator; longer names are cut.
constexpr int kClipNameSize = 24;

} // namespace

int timeline_hundredths(int32_t value, char *out, int size) {
    int length = 0;
    if (size > 0) out[0] = 0;
    // Works on the magnitude so the sign is printed once: -5 gives "-0.05" and 1250 gives "12.50".
    // The value is widened to long before it is negated.
    const long a = value < 0 ? -static_cast<long>(value) : value;
    append(out, size, &length, "%s%ld.%02ld", value < 0 ? "-" : "", a / 100, a % 100);
    return length;
}

const char *timeline_clip_name(int clip) {
    // Built once from the file names: clipN_<name>.raw gives <name>.
    static const auto names = [] {
        struct {
            char name[kClipCount][kClipNameSize];
        } t{};
        for (int i = 0; i < kClipCount; ++i) {
            const char *file = kClipAssets[i].file;
            // Takes the text after the first underscore, or the whole file name when there is
            // none. It stops at the first dot after that point, or at the end.
            const char *from = std::strchr(file, '_');
            from = from ? from + 1 : file;
            const char *dot = std::strchr(from, '.');
            const int n = static_cast<int>(dot ? dot - from : std::strlen(from));
            std::snprintf(t.name[i], kClipNameSize, "%.*s", n, from);
        }
        return t;
    }();
    // Any clip outside 0..kClipCount-1 gives "?" rather than null, so the result can go straight
    // to %s.
    return clip >= 0 && clip < kClipCount ? names.name[clip] : "?";
}

// Null for any index outside 0..kTextStrips-1; timeline_describe_text relies on that to print "no
// text".
const char *timeline_strip_words(int32_t strip) {
    return strip >= 0 && strip < kTextStrips ? text_strip_words[strip] : nullptr;
}

int timeline_trigger_names(int32_t triggers, char *out, int size) {
    return flag_names(kTriggerNames, triggers, out, size);
}

int timeline_filter_names(int32_t filters, char *out, int size) {
    return flag_names(kFilterNames, filters, out, size);
}

// Writes one line for the part in force at a position, or "no part" below every key. Like the
// other describers, it returns the length written.
int timeline_describe_part(int32_t position, char *out, int size) {
    int length = 0;
    if (size > 0) out[0] = 0;
    const int row = osat_row(position);
    if (row < 0) {
        append(out, size, &length, "no part");
        return length;
    }
    const osat_part p = osat_decode(row);
    char key[16], triggers[96], filters[64], speed[16], factor[16];
    // The key is printed as hundredths, so key 1800 shows as "18.00": the songpos before the point
    // and the pattern row after it.
    timeline_hundredths(osat[row][kOsatKey], key, sizeof key);
    timeline_trigger_names(p.triggers, triggers, sizeof triggers);
    timeline_filter_names(p.filter_bits, filters, sizeof filters);
    timeline_hundredths(p.video_speed, speed, sizeof speed);
    timeline_hundredths(p.speed_factor, factor, sizeof factor);
    // The clip name appears only when draw_video is set; otherwise the line says "none".
    append(out, size, &length,
           "part %d from %s: clip %s, tunnel %s, speed %s, triggers %s, filters %s, factor %s", row,
           key, p.draw_video ? timeline_clip_name(p.clip) : "none", p.tunnel ? "on" : "off", speed,
           triggers, filters, factor);
    return length;
}

// Same shape as timeline_describe_part, for the text row in force at a position.
int timeline_describe_text(int32_t position, char *out, int size) {
    int length = 0;
    if (size > 0) out[0] = 0;
    const int row = tekstit_row(position);
    if (row < 0) {
        append(out, size, &length, "no text row");
        return length;
    }
    const int32_t *t = tekstit[row];
    char key[16];
    timeline_hundredths(t[kTekstitKey], key, sizeof key);
    append(out, size, &length, "text %d from %s: ", row, key);
    // Coordinates are printed only when there are words, although rows without a strip still carry
    // x and y.
    if (const char *words = timeline_strip_words(t[kTekstitIndex]))
        append(out, size, &length, "\"%s\" at %d,%d", words, t[kTekstitX], t[kTekstitY]);
    else
        append(out, size, &length, "no text");
    return length;
}

int timeline_cues(const int32_t **cues) {
    // Built once from the keys of both tables, in increasing order without repeats. The
    // position just before key k is k - 1 for the lookup: a key names a row 0..63 of its
    // pattern, so from row 0 the lookup of k - 1 (rows 64..99 of the pattern before) is that
    // of its row 63.
    static const auto list = [] {
        struct {
            int32_t at[kTimelineMaxCues];
            int count;
        } l{};
        // Position 0 is taken unconditionally. The search below only takes keys strictly above
        // `after`, so the key-0 rows are not added again.
        l.at[l.count++] = 0;
        int32_t after = 0; // the last cue taken; the next one is the least key above it
        for (;;) {
            // Each pass scans both tables for the smallest key above `after`. Because the test is
            // strictly greater, duplicate keys such as the two text rows at 1700 are met once.
            int32_t next = -1;
            for (int r = 0; r < kOsatRows; ++r)
                if (osat[r][kOsatKey] > after && (next < 0 || osat[r][kOsatKey] < next))
                    next = osat[r][kOsatKey];
            for (int r = 0; r < kTekstitRows; ++r)
                if (tekstit[r][kTekstitKey] > after && (next < 0 || tekstit[r][kTekstitKey] < next))
                    next = tekstit[r][kTekstitKey];
            // -1 means no key is left above `after`, which ends the list.
            if (next < 0) break;
            // A key becomes a cue only if one of the lookups changes across it. At 1712, osat_row
            // gives 69 on both sides and the text row is 40 on both sides, so 1712 is dropped. At
            // 1700 the text lookup moves from 33 to 40, so 1700 is kept.
            if (osat_row(next - 1) != osat_row(next) || tekstit_row(next - 1) != tekstit_row(next))
                l.at[l.count++] = next;
            after = next;
        }
        return l;
    }();
    *cues = list.at;
    return list.count;
}
