#include "sync/positions.h"

#include <cstring>

#include "player/replay.h"
#include "sync/engine.h"
#include "sync/platform.h"

int32_t position_times[kPositionStamps];
int32_t positions_write_pos = 0;
int32_t positions_read_pos = -1;

namespace {

// The music position last computed by mzx_update_position; -1 at program start.
int32_t last_music_position = -1;

constexpr int32_t kHighestStampIndex = kStampMaxSongpos * kStampRows + kStampRows - 1; // 8255
static_assert(kHighestStampIndex < kPositionStamps, "every stampable row needs an entry");

} // namespace

void position_times_init() {
    for (int32_t &entry : position_times) entry = kNotStamped;
    positions_write_pos = 0;
    positions_read_pos = -1;
}

void position_times_reset() {
    for (int32_t &entry : position_times) entry = 0;
    positions_write_pos = 0;
    positions_read_pos = -1;
    last_music_position = -1;
}

void position_times_update(int32_t songpos, int32_t row, int32_t time) {
    // The unsigned comparison also refuses the player's start state, song position -1.
    if (static_cast<uint32_t>(songpos) > static_cast<uint32_t>(kStampMaxSongpos) || row < 0 ||
        row >= kStampRows)
        return;
    const int32_t index = songpos * kStampRows + row;
    // Fill every entry up to the index: the first stamp of a row wins, and rows
    // jumped over (pattern break, forward jump) share this time. An index below
    // the write position (backward jump, loop, restart) writes nothing.
    while (positions_write_pos <= index) {
        if (position_times[positions_write_pos] == kNotStamped)
            position_times[positions_write_pos] = time;
        ++positions_write_pos;
    }
}

int mzx_update_position() {
    mzx_platform_lock();
    const uint32_t now_ticks = mzx_platform_ticks();
    // Without a device the clock drives the callback path; bring it up to now
    // first so that a reading never lags behind the silent music.
    if (laite == kMzxSilentMode) mzx_silent_catch_up(now_ticks);
    // Stamps and the clock are compared as signed 32-bit values (early stamps
    // can be a little below zero).
    const int32_t now = static_cast<int32_t>(now_ticks);
    // The scan never passes the last entry written. In a normal run the entry
    // after it holds the sentinel, which no clock value below 9999999 ms passes,
    // so this bound changes nothing then; it keeps the scan inside the table
    // after 9999999 ms of clock and on a table that was never filled (no device
    // and no silent fallback: timer mode), which therefore reads 0.
    while (positions_read_pos + 1 < positions_write_pos &&
           now > position_times[positions_read_pos + 1])
        ++positions_read_pos;
    if (positions_read_pos < 0)
        last_music_position = 0;
    else
        last_music_position =
            (positions_read_pos / kStampRows) * 100 + positions_read_pos % kStampRows;
    mzx_platform_unlock();
    return last_music_position;
}

int mzx_position() {
    return last_music_position;
}

int mzx_internal_position() {
    return pt_songpos * 100 + pt_rowcount;
}

int mzx_time_of_position(int position) {
    // Only values that name a row of a stampable position are looked up; the
    // plain index formula would name another row (row part 64..99) or fall
    // outside the table (negative values).
    if (position < 0) return kNotStamped;
    const int songpos = position / 100;
    const int row = position % 100;
    if (songpos > kStampMaxSongpos || row >= kStampRows) return kNotStamped;
    return position_times[songpos * kStampRows + row];
}

void positions_save(positions_state *out) {
    std::memcpy(out->times, position_times, sizeof position_times);
    out->write_pos = positions_write_pos;
    out->read_pos = positions_read_pos;
    out->last_music_position = last_music_position;
}

void positions_restore(const positions_state &in) {
    std::memcpy(position_times, in.times, sizeof position_times);
    positions_write_pos = in.write_pos;
    positions_read_pos = in.read_pos;
    last_music_position = in.last_music_position;
}
