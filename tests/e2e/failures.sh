# Failures at the edge. Without a display the program says why in one line on standard error
# and exits 1, leaving nothing running. Without an audio device the show plays silently at the
# music's pace and ends with status 0.
source "$(dirname "$0")/lib.sh"

no_display() { # name, then environment assignments
    local name=$1
    shift
    local status=0
    # A program that hung instead of leaving would be killed by timeout: status 137, not 1.
    env "$@" timeout -s KILL 30 "$NITRATE" -w >"$WORK/$name.out" 2>"$WORK/$name.err" || status=$?
    [ "$status" = 1 ] || fail "$name: exit status $status, expected 1"
    [ "$(wc -l <"$WORK/$name.err")" = 1 ] || fail "$name: expected one line on stderr, got: $(cat "$WORK/$name.err")"
    grep -q '^nitrate: ' "$WORK/$name.err" || fail "$name: message does not name the program"
    [ ! -s "$WORK/$name.out" ] || fail "$name: wrote to standard output"
    echo "$name: $(cat "$WORK/$name.err")"
}

# An X display that does not exist, and SDL's dummy video driver, which has no OpenGL.
no_display no_x_server DISPLAY=:31999 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
no_display no_opengl SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

start_xvfb 1280x800
AUDIO_DRIVER=nonexistent start_show no_audio "$NITRATE" -w
find_window
wait_frames 10
first=$(awk 'NR == 1 { print $3 }' "$SHOW.trace")
sleep 4
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "no audio device: exit status $SHOW_STATUS"
last=$(report_value last_position)
clock=$(report_value last_frame_clock)
echo "no audio device: positions $first -> $last over $clock frame clock units"
[ ! -s "$SHOW.raw" ] || fail "no audio device, yet audio was written"
# The music goes on at its pace: a few seconds move it by many rows.
[ "$last" -gt $((first + 10)) ] || fail "no audio device: the music position did not advance"
echo "PASS"
