/*
 * Turns maker key presses into actions on a music position (songpos * 100 + row) and keeps the
 * maker's state between presses. maker_key handles pause, step, marks, loop and overlay itself and
 * passes the remaining keys to jump_target, which picks a row, pattern, osat part or cue target
 * within 0..kLastPosition. maker_key and maker_loop_target share last_seen, so a manual jump or a
 * loop toggle counts as a seen position. maker_reset restores both the state and last_seen.
 */
#include "demo/maker.h"

#include "demo/show.h"
#include "demo/timeline.h"
#include "player/loader.h"

namespace {

constexpr maker_state kInitial = {false, true, false, -1, -1};

maker_state state = kInitial;
int32_t last_seen = -1; // the last position maker_loop_target saw or maker_key jumped to

int32_t clamp_position(int32_t position) {
    if (position < 0) return 0;
    return position > kLastPosition ? kLastPosition : position;
}

// Row index in song order: songpos * kPtRows + row.
int32_t order_index(int32_t position) {
    // Example with 64 rows: 312 gives 3 * 64 + 12 = 204, and 399 is treated as row 63, giving 255.
    const int32_t row = position % 100;
    return position / 100 * kPtRows + (row < kPtRows ? row : kPtRows - 1);
}

int32_t part_target(int32_t position, int direction) {
    // If osat_row returns -1, going back gives 0 and going forward gives row 0's key.
    const int row = osat_row(position);
    const int to = row + direction;
    if (to < 0) return 0;
    if (to >= kOsatRows) return kLastPosition;
    return clamp_position(osat[to][kOsatKey]);
}

int32_t cue_target(int32_t position, int direction) {
    const int32_t *cues;
    const int n = timeline_cues(&cues);
    int in_force = 0; // the last cue at or before the position (cue 0 is position 0)
    while (in_force + 1 < n && cues[in_force + 1] <= position) ++in_force;
    const int to = in_force + direction;
    if (to < 0) return 0;
    if (to >= n) return kLastPosition;
    return clamp_position(cues[to]);
}

int32_t pattern_target(int32_t position, int direction) {
    // Back always goes to the previous pattern's start, even from the middle of a pattern. 1234
    // gives 1100 and 1200 also gives 1100; forward from 1234 gives 1300.
    return clamp_position((position / 100 + direction) * 100);
}

// The jump a navigation key asks for, or -1 when the key is none.
int32_t jump_target(int key, int32_t position) {
    switch (key) {
    case kMakerKeyRowBack:
        return maker_step_rows(position, -1);
    case kMakerKeyRowForward:
        return maker_step_rows(position, 1);
    case kMakerKeyPatternBack:
        return pattern_target(position, -1);
    case kMakerKeyPatternForward:
        return pattern_target(position, 1);
    case kMakerKeyPartBack:
        return part_target(position, -1);
    case kMakerKeyPartForward:
        return part_target(position, 1);
    case kMakerKeyCueBack:
        return cue_target(position, -1);
    case kMakerKeyCueForward:
        return cue_target(position, 1);
    case kMakerKeySongStart:
        return 0;
    default:
        // Real targets are clamped to 0 or more, so -1 cannot be confused with a jump.
        return -1;
    }
}

// Sets a mark at the position, or clears it when it is already there.
int32_t toggle_mark(int32_t *mark, int32_t position) {
    *mark = *mark == position ? -1 : position;
    // The new mark is returned, so it becomes the action's target, which is -1 when the mark was
    // cleared.
    return *mark;
}

} // namespace

void maker_reset() {
    state = kInitial;
    last_seen = -1;
}

const maker_state &maker_current() {
    return state;
}

int32_t maker_step_rows(int32_t position, int32_t rows) {
    const int64_t last = order_index(kLastPosition);
    // Uses 64 bits so that a large rows value cannot overflow before it is clamped.
    int64_t index = static_cast<int64_t>(order_index(clamp_position(position))) + rows;
    if (index < 0) index = 0;
    if (index > last) index = last;
    // Turns the index back into a position: 204 gives 3 * 100 + 12 = 312.
    return static_cast<int32_t>(index / kPtRows * 100 + index % kPtRows);
}

maker_action maker_key(int key, int32_t position) {
    // Clamping here keeps every mark and target in range.
    const int32_t at = clamp_position(position);
    switch (key) {
    case kMakerKeyPause:
    case kMakerKeyPauseKey:
        state.paused = !state.paused;
        return {maker_op::pause_toggle, at};
    case kMakerKeyStep:
        // Step always pauses, so the show stops again after its one picture.
        state.paused = true;
        return {maker_op::step_frame, at};
    case kMakerKeyMarkIn:
        return {maker_op::mark_in, toggle_mark(&state.mark_in, at)};
    case kMakerKeyMarkOut:
        return {maker_op::mark_out, toggle_mark(&state.mark_out, at)};
    case kMakerKeyLoop:
        state.loop = !state.loop;
        // Recording the position stops a loop switched on beyond the out mark from jumping on the
        // next frame.
        last_seen = at;
        return {maker_op::loop_toggle, at};
    case kMakerKeyOverlay:
        state.overlay = !state.overlay;
        return {maker_op::overlay_toggle, at};
    default:
        break;
    }
    const int32_t target = jump_target(key, at);
    if (target < 0) return {maker_op::none, at};
    // Counting the jump as seen means that landing past the out mark does not start a loop.
    last_seen = target;
    return {maker_op::jump, target};
}

int32_t maker_loop_target(int32_t position) {
    const int32_t seen = last_seen;
    // Updated before the early return, so last_seen follows every frame even while the loop is
    // off.
    last_seen = position;
    if (!state.loop || state.mark_out < 0) return -1;
    // Examples: in unmarked and out 1200 give the stretch 0..1200; in 1500 and out 1200 give
    // 1200..1500.
    const int32_t in = state.mark_in < 0 ? 0 : state.mark_in;
    const int32_t from = in < state.mark_out ? in : state.mark_out;
    const int32_t to = in < state.mark_out ? state.mark_out : in;
    // Fires only on the frame that crosses to. For example, with to 1200, seen 1163 and position
    // 1201, it jumps back to from.
    if (seen > to || position <= to) return -1;
    // Starting the next comparison from the loop start lets the stretch repeat.
    last_seen = from;
    return from;
}
