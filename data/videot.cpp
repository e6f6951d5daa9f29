// The clip table: record n plays clip n. The positions change while the show runs.
#include "data/catalogue.h"

video_clip videot[10] = {
    {0.0f, "", pirssi, 63}, {0.0f, "", tytto, 35}, {0.0f, "", striking, 10},
    {0.0f, "", ad, 20},     {0.0f, "", kaanto, 45}, {0.0f, "", ukko, 80},
    {0.0f, "", nainen, 80}, {0.0f, "", good, 80},  {0.0f, "", beer, 80},
    {0.0f, "", sormi_bw, 80},
};
