// Fuzz target: a module file of arbitrary bytes through the size-aware loader,
// then a few thousand ticks of replay and mixing through the same render
// function the audio callback calls, with a virtual clock and a reading of the
// music position after every buffer.
//
// Besides the sanitizers' own reports it stops on two broken promises of the
// music position: it never decreases and it never names a row outside the
// position table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sync/engine.h"
#include "sync/platform.h"
#include "sync/positions.h"
#include "tests/support/fake_driver.h"

namespace {

constexpr int kTicks = 2000;       // ticks played per input
constexpr int kAudibleBuffers = 8; // buffers mixed into a real stream (about 0.37 s)
constexpr int kMaxBuffers = 20000; // guard: 2000 ticks need at most ~3400 buffers at 32 bpm

uint32_t now_ms = 0;
int16_t stream[kMzxBufferFrames * 2];

[[noreturn]] void fail(const char *what, long a, long b) {
    std::fprintf(stderr, "fuzz_module: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    now_ms = 0;
    const mzx_platform p = mzx_virtual_platform(&now_ms);
    mzx_set_platform(&p);
    mzx_reset();
    reset_player_globals();
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    if (mzx_get_sized(data, size) != 1) return 0;
    mzx_start(kMzxScreenRate);

    int last = -1;
    double ticks = 0.0;
    for (int64_t k = 0; k < kMaxBuffers && ticks < kTicks; ++k) {
        const uint32_t start = static_cast<uint32_t>(k * kMzxBufferFrames * 1000 / kMzxRate);
        int16_t *out = nullptr;
        if (k < kAudibleBuffers) {
            std::memset(stream, 0, sizeof stream);
            out = stream;
        }
        mzx_render(out, kMzxBufferFrames, start);
        // samples_per_tick follows the tempo the module sets; it is at least
        // 5512500 / (255 x 50) = 432 frames.
        if (samples_per_tick <= 0) fail("tick length not positive", samples_per_tick, k);
        ticks += static_cast<double>(kMzxBufferFrames) / samples_per_tick;
        now_ms = start + 1;
        const int pos = mzx_update_position();
        if (pos < last) fail("music position decreased", last, pos);
        if (pos < 0 || pos > kStampHighestPosition || pos % 100 >= kStampRows)
            fail("music position outside the table", pos, k);
        last = pos;
    }
    return 0;
}
