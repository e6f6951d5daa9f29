# The show's sound, written by SDL's disk audio driver at the device's pace, is not silent and
# equals, sample for sample, what `nitrate-mod render --embedded` makes of the built-in module
# for its first seconds: the device callback and the offline render share the same code path.
source "$(dirname "$0")/lib.sh"

[ -n "${NITRATE_MOD:-}" ] || fail "nitrate-mod is not built"
SECONDS_COMPARED=6

start_xvfb 1280x800
start_show audio "$NITRATE" -w
find_window
# Past the compared stretch plus the device's lead.
sleep $((SECONDS_COMPARED + 2))
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS"

"$NITRATE_MOD" render --embedded "$WORK/render.wav" --seconds $((SECONDS_COMPARED + 2))
"$AUDIO_COMPARE" "$SHOW.raw" "$WORK/render.wav" "$SECONDS_COMPARED" ||
    fail "the show's audio differs from the render"
echo "PASS"
