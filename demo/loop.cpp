#include "demo/loop.h"

#include "demo/show.h"
#include "sync/positions.h"

namespace {

constexpr double kUnitsPerMs = 0.05; // one frame clock unit is 20 ms
constexpr int32_t kStartPositionLimit = 100;

show_run_stats stats;

// Where the loop stands between two steps.
enum class phase { idle, waiting, running };
phase state = phase::idle;
int32_t position;
uint32_t wait_start;
double start;
int32_t last_frame_clock;
int keys[kMaxKeysPerFrame];

int32_t read_position(const show_io &io, int update) {
    if (io.music_position) return io.music_position(io.ctx, update);
    if (update) mzx_update_position();
    return mzx_position();
}

} // namespace

void show_begin(const show_io &io) {
    stats = show_run_stats{};
    stats.last_position = -1;
    wait_start = io.ticks(io.ctx);
    position = read_position(io, 0);
    last_frame_clock = 0;
    state = phase::waiting;
}

void show_resume(const show_io &io, int32_t frame_clock, int32_t position_now) {
    stats = show_run_stats{};
    stats.last_position = position_now;
    stats.last_frame_clock = frame_clock;
    wait_start = io.ticks(io.ctx);
    position = position_now;
    start = 0.0;
    last_frame_clock = frame_clock;
    state = phase::running;
}

int show_step(const show_io &io) {
    if (state == phase::waiting) {
        // Wait until the music position, taken as unsigned, is 100 or less: -1 (no reading
        // yet) keeps waiting, the first update reports 0. The position never decreases, so a
        // reading above 100 could never end the wait; that case leaves it at once instead of
        // hanging.
        if (static_cast<uint32_t>(position) > kStartPositionLimit && position < 0) {
            position = read_position(io, 1);
            return 1;
        }
        // The start time is a whole tick count held as a double.
        const uint32_t start_ticks = io.ticks(io.ctx);
        stats.wait_ms = start_ticks - wait_start;
        start = static_cast<double>(start_ticks);
        state = phase::running;
    }
    if (state != phase::running) return 0;

    const double now = static_cast<double>(io.ticks(io.ctx));
    const int32_t frame_clock = static_cast<int32_t>((now - start) * kUnitsPerMs);
    // At most one picture every two units; between pictures only the clock is polled.
    if (frame_clock <= last_frame_clock + 1) return 1;

    position = read_position(io, 1);
    int nkeys = io.poll_keys ? io.poll_keys(io.ctx, keys, kMaxKeysPerFrame) : 0;
    if (nkeys < 0) nkeys = 0;
    if (nkeys > kMaxKeysPerFrame) nkeys = kMaxKeysPerFrame; // never read past keys[]
    bool quit = false;
    const unsigned char *frame = show_frame(frame_clock, position, keys, nkeys, &quit);
    io.present(io.ctx, frame, frame_clock, position);

    stats.last_position = position;
    stats.last_frame_clock = frame_clock;
    ++stats.frames;
    if (quit) {
        state = phase::idle;
        return 0;
    }
    last_frame_clock = frame_clock;
    return 1;
}

int show_run(const show_io &io) {
    show_begin(io);
    while (show_step(io)) {
    }
    return 0;
}

const show_run_stats &show_last_run() {
    return stats;
}
