// The small tables of the catalogue. They need no asset file, so the effects and their tests
// can link them alone.
#include "data/catalogue.h"

// Strip i of texts is picture rows coord[i] .. coord[i + 1] - 1; rows 335 and 336 are in none.
const int32_t coord[kTextStrips + 1] = {0, 33, 60, 88, 124, 148, 178, 203, 230, 264, 302, 335};

// The words of each strip: the content generator draws them, the timeline names its strips
// after them and the maker's overlay prints them.
const char *const text_strip_words[kTextStrips] = {
    "ONE FRAME",  "NITRATE",     "FROM THE VAULT", "SAFETY FIRST", "KEEP WALKING", "HOLD STILL",
    "FILL IT UP", "END OF REEL", "AT A",           "TIME",         "BURN!",
};

// 4 x 4 masks stored row by row; 1 marks a pixel that noise darkens.
const unsigned char dirt[16] = {
    0, 1, 0, 0, //
    0, 1, 1, 0, //
    1, 1, 1, 1, //
    0, 1, 1, 0, //
};
const unsigned char dirt2[16] = {
    0, 0, 0, 0, //
    0, 0, 1, 0, //
    0, 1, 1, 0, //
    1, 0, 0, 0, //
};

const int32_t nvid = kClipCount;
