// Runs alone in its process: nothing has called filter_kokko or init_filter before.
#include <cstring>

#include <gtest/gtest.h>

#include "effects/kokko.h"
#include "tests/effects/pictures.h"

TEST(KokkoFirstCall, BuildsTablesAndClearsTrails) {
    std::memset(old_screen, 200, sizeof old_screen); // stale trails that must not show
    auto buf = pictures::uniform(100);
    filter_kokko(buf.data(), 0, 250, 0, 0);
    for (int p = 0; p < kScreenBytes; ++p) ASSERT_EQ(buf[p], 20) << "pixel " << p;

    // Later calls do not clear again: the trails now build up.
    std::memset(old_screen, 200, sizeof old_screen);
    buf = pictures::uniform(100);
    filter_kokko(buf.data(), 1, 250, 0, 0);
    EXPECT_EQ(buf[0], 180 + 20);
}
