# Failures at the edge: without an audio device the show plays silently at the music's pace and
# ends with status 0. (Without a display: no_display.sh.)
source "$(dirname "$0")/lib.sh"

start_xvfb 1280x800
AUDIO_DRIVER=nonexistent start_show no_audio "$NITRATE" -w
find_window
wait_frames 10
first=$(awk 'NR == 1 { print $3 }' "$SHOW.trace")
# The music goes on at its pace: it moves by many rows (a row is 120 ms), however long a busy
# machine takes to get there.
for _ in $(seq 600); do
    [ "$(awk 'END { print $3 }' "$SHOW.trace")" -gt $((first + 10)) ] && break
    show_alive || fail "no audio device: the show ended early"
    sleep 0.1
done
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "no audio device: exit status $SHOW_STATUS"
last=$(report_value last_position)
clock=$(report_value last_frame_clock)
echo "no audio device: positions $first -> $last over $clock frame clock units"
[ ! -s "$SHOW.raw" ] || fail "no audio device, yet audio was written"
[ "$last" -gt $((first + 10)) ] || fail "no audio device: the music position did not advance"
echo "PASS"
