# The maker's keys in the real program (nitrate -w --maker --at): it waits paused on the
# moment's picture with the overlay over its bottom; "." shows the capture's next picture; Tab
# hides the overlay; "]" jumps to the next timeline part and Right a row further, each landing
# on the capture's picture of that moment; P plays on. Without --maker the same keys do nothing:
# the show neither pauses nor jumps.
source "$(dirname "$0")/lib.sh"

[ -n "${NITRATE_CAPTURE:-}" ] || fail "nitrate-capture is not built"
OVERLAY_ROWS=48

# capture POS: the capture's pictures from music position POS on, as PNGs in $WORK/cap_POS.
capture() {
    [ -d "$WORK/cap_$1" ] ||
        "$NITRATE_CAPTURE" "$WORK/cap_$1" --format png --from "$1" --to $(($1 + 2)) \
            --size 320x200 --fps 25 --quiet
}
trace_field() { sed -n "${1}p" "$SHOW.trace" | awk -v f="$2" '{ print $f }'; }

# looks NAME PICTURE [SKIP]: a screenshot now matches the picture (the overlay rows left out).
looks() {
    shot "$1"
    "$FRAME_CHECK" still "$WORK/$1.xwd" 2 "$2" ${3:+"$3"} >"$WORK/$1.check"
}
# until_looks NAME PICTURE: screenshots until one matches (a key's effect shows without a new
# traced picture), for at most 30 s.
until_looks() {
    for _ in $(seq 150); do
        looks "$1" "$2" && return 0
        show_alive || fail "the show ended"
        sleep 0.2
    done
    cat "$WORK/$1.check"
    fail "$1: the screen never showed the expected picture"
}

capture 1000
capture 1032
capture 1033
start_xvfb 1280x800
start_show maker "$NITRATE" -w --maker --at 1000
find_window
wait_frames 1
[ "$(trace_field 1 3)" -ge 1000 ] || fail "the first picture is at position $(trace_field 1 3)"
looks paused "$WORK/cap_1000/frame_000000.png" $OVERLAY_ROWS ||
    fail "the first picture is not the capture's: $(cat "$WORK/paused.check")"
looks overlay "$WORK/cap_1000/frame_000000.png" &&
    fail "no overlay over the bottom of the picture"
echo "paused on the capture's picture, the overlay over its bottom"

send_key period
wait_frames 2
[ "$(trace_field 2 2)" = $(($(trace_field 1 2) + 2)) ] ||
    fail "one picture forward went from frame clock $(trace_field 1 2) to $(trace_field 2 2)"
looks step "$WORK/cap_1000/frame_000001.png" $OVERLAY_ROWS ||
    fail "one picture forward is not the capture's next picture: $(cat "$WORK/step.check")"
echo "one picture forward: the capture's next picture"

send_key Tab
until_looks hidden "$WORK/cap_1000/frame_000001.png"
echo "Tab hides the overlay: the whole picture is the show's"

send_key bracketright
wait_frames 3
[ "$(trace_field 3 3)" = 1032 ] || fail "the next part starts at 1032, not $(trace_field 3 3)"
looks part "$WORK/cap_1032/frame_000000.png" ||
    fail "the next part's picture is not the capture's: $(cat "$WORK/part.check")"
send_key Right
wait_frames 4
[ "$(trace_field 4 3)" = 1033 ] || fail "a row forward from 1032 went to $(trace_field 4 3)"
looks row "$WORK/cap_1033/frame_000000.png" ||
    fail "a row forward is not the capture's picture: $(cat "$WORK/row.check")"
echo "] and Right land on the capture's pictures of 1032 and 1033, still paused"

frames=$(traced_frames)
send_key p
wait_frames $((frames + 25))
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS"
echo "P plays on; Escape ends the show"

# Without --maker: the maker's keys are no keys of the show.
start_show plain "$NITRATE" -w
find_window
wait_frames 10
for key in p period Tab bracketright Right Home; do
    send_key "$key"
done
frames=$(traced_frames)
wait_frames $((frames + 25)) # not paused
awk '$3 < prev { bad = 1 } { prev = $3 } END { exit bad }' "$SHOW.trace" ||
    fail "without --maker the position went back"
shot plain_after
check_shots 2 plain_after || fail "without --maker the picture is not the show's"
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS"
echo "without --maker the maker's keys do nothing"
echo "PASS"
