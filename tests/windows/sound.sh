# The Windows show's sound under Wine: the stream SDL's disk audio driver writes at the
# device's pace equals, sample for sample, what the desktop's `nitrate-mod render --embedded`
# makes of the built-in module for its first seconds.
source "$(dirname "$0")/lib.sh"

SECONDS_COMPARED=6
unpack_zip
start_xvfb 1280x800
start_show sound wine "$APP/nitratew.exe"
find_window
# Until the file holds the compared stretch plus two seconds for the device's lead and the
# silence it may start with (4 bytes a frame): a busy machine only takes longer.
want_bytes=$(((SECONDS_COMPARED + 2) * 44100 * 4))
for _ in $(seq 1200); do
    [ "$(stat -c %s "$SHOW.raw" 2>/dev/null || echo 0)" -ge "$want_bytes" ] && break
    show_alive || fail "the show ended before writing ${SECONDS_COMPARED} s of audio"
    sleep 0.1
done
[ "$(stat -c %s "$SHOW.raw" 2>/dev/null || echo 0)" -ge "$want_bytes" ] ||
    fail "the show wrote less than $((SECONDS_COMPARED + 2)) s of audio in 120 s"
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS: $(cat "$SHOW.err")"

"$NITRATE_MOD" render --embedded "$WORK/render.wav" --seconds $((SECONDS_COMPARED + 2))
"$AUDIO_COMPARE" "$SHOW.raw" "$WORK/render.wav" "$SECONDS_COMPARED" ||
    fail "the Windows show's audio differs from the desktop's render"
echo "PASS"
