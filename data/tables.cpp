// The small tables of the catalogue. They need no asset file, so the effects and their tests
// can link them alone.
#include "data/catalogue.h"

// Strip i of texts is picture rows coord[i] .. coord[i + 1] - 1; rows 335 and 336 are in none.
const int32_t coord[12] = {0, 33, 60, 88, 124, 148, 178, 203, 230, 264, 302, 335};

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
