#include "player/random.h"

namespace {

constexpr int kDegree = 31;              // words of state
constexpr int kSeparation = 3;           // the front word runs this far ahead of the rear word
constexpr int kWarmUp = 310;             // draws thrown away after seeding: ten times the state
constexpr int64_t kModulus = 2147483647; // 2^31 - 1
constexpr int64_t kMultiplier = 16807;
// Schrage's decomposition of the modulus by the multiplier: m = a * q + r.
constexpr int64_t kQuotient = 127773, kRemainder = 2836;

int32_t state[kDegree];
int front = kSeparation, rear = 0;
bool seeded = false;

int32_t step() {
    const uint32_t value = static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
    state[front] = static_cast<int32_t>(value);
    front = front + 1 == kDegree ? 0 : front + 1;
    rear = rear + 1 == kDegree ? 0 : rear + 1;
    return static_cast<int32_t>(value >> 1);
}

} // namespace

void pt_srand(uint32_t seed) {
    if (seed == 0) seed = 1;
    state[0] = static_cast<int32_t>(seed);
    // The seed taken as a signed 32-bit word drives the Lehmer sequence 16807 * x mod
    // (2^31 - 1), computed without overflow (a seed of 2^31 or more starts it from a negative
    // word, whose quotient and remainder truncate toward zero).
    int32_t word = static_cast<int32_t>(seed);
    for (int i = 1; i < kDegree; ++i) {
        const int64_t hi = word / kQuotient, lo = word % kQuotient;
        word = static_cast<int32_t>(kMultiplier * lo - kRemainder * hi);
        if (word < 0) word += static_cast<int32_t>(kModulus);
        state[i] = word;
    }
    front = kSeparation;
    rear = 0;
    for (int i = 0; i < kWarmUp; ++i) step();
    seeded = true;
}

int pt_rand() {
    if (!seeded) pt_srand(1);
    return step();
}

static_assert(sizeof(pt_rand_state::words) == sizeof state, "the saved state holds every word");

void pt_rand_save(pt_rand_state *out) {
    for (int i = 0; i < kDegree; ++i) out->words[i] = state[i];
    out->front = front;
    out->rear = rear;
    out->seeded = seeded;
}

void pt_rand_restore(const pt_rand_state &in) {
    for (int i = 0; i < kDegree; ++i) state[i] = in.words[i];
    front = in.front;
    rear = in.rear;
    seeded = in.seeded;
}
