// Effect commands of the replay engine: the first-tick and later-tick action
// of every command, run by pt_play for one channel of one tick.
#pragma once

#include <cstdint>

#include "player/loader.h"

// Command code: effect x 256, plus the parameter's high nibble for effect E
// (each extended command gets its own code).
int32_t pt_command_code(const pt_cell &cell);

// The channel has been selected in the driver; `cell` is its cell of the row.
void pt_command_first(int channel, const pt_cell &cell);
void pt_command_later(int channel, const pt_cell &cell);
