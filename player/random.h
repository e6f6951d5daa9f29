// The one random generator of the show: the text tremble and the player's random vibrato
// waveform draw from it. It is the additive feedback generator that the desktop's C library
// uses for rand(): 31 words of state seeded by a Lehmer sequence, each new word the sum of the
// words 3 and 31 places back, output the new word shifted right by one. Holding it in the
// project gives every platform (the browser's C library has another rand()) the same frames
// and sound.
#pragma once

#include <cstdint>

// Restarts the sequence from seed (0 is taken as 1). Before any call the state is that of
// pt_srand(1).
void pt_srand(uint32_t seed);

// The next value, 0..2147483647.
int pt_rand();

// The generator's whole state, for jumps and checkpoints (demo/snapshot.h).
struct pt_rand_state {
    int32_t words[31];
    int front, rear;
    bool seeded;
};
void pt_rand_save(pt_rand_state *out);
void pt_rand_restore(const pt_rand_state &in);
