#include "demo/timeline.h"

#include "data/catalogue.h"

// The parts of the show. Columns: key, effect bits, video speed (hundredths), trigger flags,
// filter bits, speed factor (hundredths). The comment is the row number.
const int32_t osat[kOsatRows][kOsatColumns] = {
    {0, 7, 20, 0, 0, 0},          // 0
    {100, 7, 10, 0, 0, 0},        // 1
    {148, 7, 20, 1, 0, 0},        // 2
    {200, 18, 100, 0, 0, 10},     // 3
    {232, 19, 100, 0, 0, 40},     // 4
    {300, 18, 200, 0, 0, 100},    // 5
    {332, 4, 100, 0, 1, -100},    // 6
    {348, 4, 10, 0, 1, 100},      // 7
    {360, 4, 400, 0, 1, 0},       // 8
    {400, 5, 80, 0, 0, 0},        // 9
    {431, 8, 80, 4, 0, 0},        // 10
    {440, 8, 80, 0, 2, 0},        // 11
    {500, 5, 100, 0, 0, 120},     // 12
    {502, 5, 100, 1, 0, 80},      // 13
    {516, 5, 50, 1, 0, 50},       // 14
    {532, 8, 100, 0, 0, 40},      // 15
    {534, 8, 100, 1, 0, 50},      // 16
    {560, 8, 150, 1, 0, 80},      // 17
    {600, 6, 60, 0, 0, 0},        // 18
    {631, 8, 50, 4, 0, 0},        // 19
    {640, 8, 80, 0, 2, 0},        // 20
    {700, 6, 100, 0, 0, 1},       // 21
    {731, 5, 50, 0, 0, 120},      // 22
    {800, 7, 100, 0, 1, 100},     // 23
    {816, 7, 100, 1, 16, -100},   // 24
    {832, 7, 100, 1, 1, 100},     // 25
    {916, 7, 100, 1, 16, -100},   // 26
    {932, 7, 100, 0, 1, 100},     // 27
    {948, 7, 400, 0, 0, 100},     // 28
    {956, 7, 50, 0, 0, 100},      // 29
    {1000, 1, 80, 0, 0, 0},       // 30
    {1032, 0, 200, 2, 0, 0},      // 31
    {1044, 0, 200, 1, 0, 0},      // 32
    {1056, 0, 50, 1, 0, 0},       // 33
    {1100, 1, 80, 0, 0, 0},       // 34
    {1101, 1, 80, 2, 0, 0},       // 35
    {1102, 1, 80, 2, 0, 0},       // 36
    {1103, 1, 80, 2, 0, 0},       // 37
    {1132, 0, 200, 2, 0, 0},      // 38
    {1133, 0, 200, 2, 0, 0},      // 39
    {1134, 0, 200, 2, 0, 0},      // 40
    {1135, 0, 200, 2, 0, 0},      // 41
    {1136, 0, 200, 2, 0, 0},      // 42
    {1140, 0, 200, 1, 0, 0},      // 43
    {1156, 0, 50, 1, 0, 0},       // 44
    {1200, 24, 80, 0, 0, 100},    // 45
    {1231, 21, 80, 0, 0, 20},     // 46
    {1240, 21, 80, 0, 0, 100},    // 47
    {1242, 21, 80, 0, 0, 20},     // 48
    {1244, 21, 80, 0, 0, 100},    // 49
    {1300, 24, 100, 0, 0, 0},     // 50
    {1302, 24, 100, 1, 0, 0},     // 51
    {1316, 24, 50, 1, 0, 0},      // 52
    {1332, 21, 100, 0, 0, 0},     // 53
    {1334, 21, 100, 1, 0, 0},     // 54
    {1360, 21, 150, 1, 0, 0},     // 55
    {1400, 25, 100, 0, 0, 100},   // 56
    {1416, 9, 100, 0, 16, -100},  // 57
    {1432, 25, 100, 0, 0, 100},   // 58
    {1500, 25, 100, 0, 0, 100},   // 59
    {1516, 9, 100, 0, 16, -100},  // 60
    {1532, 25, 100, 0, 0, 100},   // 61
    {1600, 1, 80, 0x10, 8, 0},    // 62
    {1632, 0, 50, 2, 8, 0},       // 63
    {1648, 0, 50, 1, 8, 0},       // 64
    {1656, 0, 200, 1, 8, 0},      // 65
    {1700, 1, 80, 0, 8, 0},       // 66
    {1701, 1, 80, 2, 8, 0},       // 67
    {1702, 1, 80, 2, 8, 0},       // 68
    {1703, 1, 80, 2, 8, 0},       // 69
    {1732, 0, 150, 2, 8, 0},      // 70
    {1733, 0, 150, 2, 8, 0},      // 71
    {1734, 0, 150, 2, 8, 0},      // 72
    {1735, 0, 150, 2, 8, 0},      // 73
    {1736, 0, 150, 2, 8, 0},      // 74
    {1740, 0, 150, 1, 8, 0},      // 75
    {1800, 0, 150, 8 + 1, 1, 10}, // 76
};

// The text strips over the picture. Columns: key, text index, text x, text y.
// Quirk: the last row's key (1700) is below those of the six rows before it on purpose: the
// lookup lets the last match win, so from 1700 on no text is drawn and rows 34 to 39 never
// show. Pinned by Timeline.LastTextRowOverridesTheSixBeforeIt.
const int32_t tekstit[kTekstitRows][kTekstitColumns] = {
    {0, kNoText, 100, 5},     // 0
    {100, 2, 100, 5},         // 1
    {132, 1, 100, 5},         // 2
    {200, kNoText, 100, 5},   // 3
    {400, 4, 15, 170},        // 4
    {431, 6, 15, 170},        // 5
    {500, 4, 15, 170},        // 6
    {531, 6, 15, 170},        // 7
    {600, 5, 180, 115},       // 8
    {631, 6, 15, 170},        // 9
    {700, 5, 180, 115},       // 10
    {731, 4, 15, 170},        // 11
    {800, kNoText, 0, 0},     // 12
    {838, 10, 50, 0},         // 13
    {848, kNoText, 0, 0},     // 14
    {938, 10, 50, 0},         // 15
    {948, kNoText, 0, 0},     // 16
    {1000, 0, 0, 0},          // 17
    {1012, 8, 150, 0},        // 18
    {1032, kNoText, 150, 0},  // 19
    {1042, 9, 100, 20},       // 20
    {1100, 0, 0, 0},          // 21
    {1112, 8, 100, 20},       // 22
    {1132, kNoText, 100, 20}, // 23
    {1142, 9, 100, 20},       // 24
    {1200, kNoText, 0, 0},    // 25
    {1438, 10, 50, 0},        // 26
    {1448, kNoText, 0, 0},    // 27
    {1538, 10, 50, 0},        // 28
    {1548, kNoText, 0, 0},    // 29
    {1600, 0, 0, 0},          // 30
    {1612, 8, 150, 0},        // 31
    {1632, kNoText, 150, 0},  // 32
    {1642, 9, 100, 20},       // 33
    {1700, 0, 0, 0},          // 34
    {1702, 0, 40, 40},        // 35
    {1704, 0, 80, 0},         // 36
    {1712, 8, 100, 20},       // 37
    {1732, kNoText, 100, 20}, // 38
    {1742, 9, 100, 20},       // 39
    {1700, kNoText, 0, 0},    // 40
};

// Quirk: every row is visited and the last match wins; the keys are not assumed to increase.
// Pinned by Timeline.LastMatchWinsOverUnsortedKeys.
int timeline_lookup(const int32_t *table, int rows, int columns, int32_t position) {
    int found = -1;
    for (int i = 0; i < rows; ++i)
        if (position >= table[i * columns]) found = i;
    return found;
}

int osat_row(int32_t position) {
    return timeline_lookup(&osat[0][0], kOsatRows, kOsatColumns, position);
}

int tekstit_row(int32_t position) {
    return timeline_lookup(&tekstit[0][0], kTekstitRows, kTekstitColumns, position);
}

osat_part osat_decode(int part_row) {
    const int32_t *r = osat[part_row];
    const int32_t effect_bits = r[kOsatEffectBits];
    osat_part p;
    p.clip = (effect_bits % 16) % nvid;
    p.tunnel = effect_bits & kEffectTunnel;
    p.draw_video = (effect_bits & kEffectNoClip) == 0;
    p.video_speed = r[kOsatVideoSpeed];
    p.triggers = r[kOsatTriggers];
    p.filter_bits = r[kOsatFilterBits];
    p.speed_factor = r[kOsatSpeedFactor];
    return p;
}

int32_t osat_start_action(int32_t triggers) {
    static const int32_t kInOrder[] = {kTrigBlox, kTrigFilm, kTrigClearFeedback, kTrigRestartClip};
    for (const int32_t flag : kInOrder)
        if (triggers & flag) return flag;
    return 0;
}
