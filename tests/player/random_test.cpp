#include "player/random.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Seeds across the whole unsigned range: 0 (taken as 1), small ones, the largest positive
// word, and seeds whose signed reading is negative.
const uint32_t kSeeds[] = {0u,          1u,          2u,          99u,        12345u,
                           0x7fffffffu, 0x80000000u, 3000000000u, 0xffffffffu};
constexpr int kDraws = 20000;

std::vector<int> draws(uint32_t seed, int n) {
    pt_srand(seed);
    std::vector<int> v(static_cast<size_t>(n));
    for (int &x : v) x = pt_rand();
    return v;
}

} // namespace

// The desktop's C library is where the sequence comes from: the project's generator must give
// exactly its rand() for every seed, so the desktop's frames and sound stay as they are.
TEST(Random, EqualsTheHostLibrarysRand) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the host C library's rand() is another generator";
#else
    for (const uint32_t seed : kSeeds) {
        const std::vector<int> ours = draws(seed, kDraws);
        std::srand(seed);
        for (int i = 0; i < kDraws; ++i)
            ASSERT_EQ(ours[static_cast<size_t>(i)], std::rand())
                << "seed " << seed << " draw " << i;
    }
#endif
}

// On any host: the first outputs of seed 1 (the start every program sees, and the values the
// comparison above confirms against the desktop's library), and what holds for any seed.
TEST(Random, KnownStartAndProperties) {
    const std::vector<int> one = draws(1, 3);
    EXPECT_EQ(one[0], 1804289383);
    EXPECT_EQ(one[1], 846930886);
    EXPECT_EQ(one[2], 1681692777);
    EXPECT_EQ(draws(0, 50), draws(1, 50)) << "seed 0 is taken as 1";
    for (const uint32_t seed : kSeeds) {
        const std::vector<int> v = draws(seed, 1000);
        EXPECT_EQ(v, draws(seed, 1000)) << "reseeding restarts the sequence, seed " << seed;
        bool odd = false, even = false;
        for (const int x : v) {
            ASSERT_GE(x, 0);
            odd = odd || (x & 1);
            even = even || !(x & 1);
        }
        EXPECT_TRUE(odd && even) << "seed " << seed;
    }
    EXPECT_NE(draws(2, 20), draws(3, 20));
}
