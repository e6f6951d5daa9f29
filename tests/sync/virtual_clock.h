// The engine on the virtual platform, for the tests that drive it with real modules: the
// platform's clock is now_ms, which the test moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "sync/engine.h"
#include "sync/platform.h"

class on_virtual_clock : public ::testing::Test {
  protected:
    void SetUp() override {
        now_ms = 0;
        const mzx_platform p = mzx_virtual_platform(&now_ms);
        mzx_set_platform(&p);
        mzx_reset();
    }
    void TearDown() override { mzx_set_platform(nullptr); }

    static inline uint32_t now_ms = 0;
};
