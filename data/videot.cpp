// The clip table: record n plays clip n. The positions change while the show runs.
#include "data/catalogue.h"

video_clip videot[10] = {
    {0.0f, "", pirssi, 63},   // 0 film countdown leader
    {0.0f, "", tytto, 35},    // 1 dancer in a spotlight
    {0.0f, "", striking, 10}, // 2 burning match
    {0.0f, "", ad, 20},       // 3 spinning film reel
    {0.0f, "", kaanto, 45},   // 4 turning hex nut
    {0.0f, "", ukko, 80},     // 5 old man walking
    {0.0f, "", nainen, 80},   // 6 woman's face in profile
    {0.0f, "", good, 80},     // 7 hand shadow of a bird
    {0.0f, "", beer, 80},     // 8 glass being filled
    {0.0f, "", sormi_bw, 80}, // 9 beckoning finger
};
