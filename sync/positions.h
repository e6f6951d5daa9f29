// Position tracking: the table of times at which each song row is heard.
//
// The audio thread stamps entry songpos x 64 + row with a millisecond time at
// the top of every mixed segment (first stamp wins, rows skipped in between get
// the same time). The frame loop reads the table once per frame under the audio
// lock and gets the music position songpos x 100 + row of the last row whose
// stamp lies strictly before now. The position never decreases.
#pragma once

#include <cstdint>

constexpr int kPositionStamps = 10000;
constexpr int kStampRows = 64;        // rows per song position in the table
constexpr int kStampMaxSongpos = 128; // highest song position that is stamped
// The highest music position that names a stamped row: the last row of song position 128.
constexpr int kStampHighestPosition = kStampMaxSongpos * 100 + kStampRows - 1;
constexpr int32_t kNotStamped = 9999999; // sentinel: the song has not got that far

extern int32_t position_times[kPositionStamps];
extern int32_t positions_write_pos; // lowest index that may still be written
extern int32_t positions_read_pos;  // last entry found to have passed; -1 before

// All entries to the sentinel, write index 0, read index -1 (the position itself stays).
void position_times_init();
// The writer (audio thread): stamps (songpos, row) with `time`, filling the gap.
void position_times_update(int32_t songpos, int32_t row, int32_t time);
// The reader (frame loop): takes the audio lock, moves over every stamp earlier
// than now and returns the new music position. Never passes the last stamped
// entry, so a table that was never filled reads 0.
int mzx_update_position();
// The music position last computed by mzx_update_position; -1 before the first.
int mzx_position();
// pt_songpos x 100 + pt_rowcount: where the player is now.
int mzx_internal_position();
// The stamp of a music position, or kNotStamped when the song has not got there
// or the value names no row (negative, row 64 or more, song position above 128).
int mzx_time_of_position(int position);

// Back to program-start state (all zeros, indexes 0 and -1, position -1). Tests.
void position_times_reset();

// The whole table and its reader, for jumps and checkpoints (demo/snapshot.h).
struct positions_state {
    int32_t times[kPositionStamps];
    int32_t write_pos, read_pos, last_music_position;
};
void positions_save(positions_state *out);
void positions_restore(const positions_state &in);
