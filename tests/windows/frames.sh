# The Windows show under Wine presents the frames the desktop's per-frame code renders for the
# traced clock and music position: in its 320x200 window (nitratew.exe) at moments of the
# opening with a clip, text and noise, and full screen (nitrate.exe) in the viewport of the
# display rules with black bars around it, on a wide and a 4:3 screen.
source "$(dirname "$0")/lib.sh"

unpack_zip

start_xvfb 1280x800
start_show windowed wine "$APP/nitratew.exe"
find_window
window_size
[ "$WIN_W" = 320 ] && [ "$WIN_H" = 200 ] || fail "window is ${WIN_W}x${WIN_H}, not 320x200"
echo "window ${WIN_W}x${WIN_H}"
# Music positions before any text, in the first text's pattern and after it (the text table
# shows strips from position 100 to 199).
shots=()
for target in 40 110 160 220; do
    wait_position "$target"
    shot "pos$target"
    shots+=("pos$target")
done
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS after Escape: $(cat "$SHOW.err")"
check_shots 2 "${shots[@]}" || fail "a screenshot of the window matches no rendered frame"
with_text=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "position") p = $(i + 1) }
                 p >= 100 && p < 200 { n++ } END { print n + 0 }' "$WORK/check.out")
[ "$with_text" -ge 2 ] || fail "only $with_text screenshots show frames with text"
# Wine's server and its desktop process outlive the show for a while and keep the screen they
# were started on: a show started on the next X server while they run finds the old screen's
# modes ("No video mode large enough"). End them with the server.
stop_wine
stop_xvfb

for size in 1920x1080 1024x768; do
    start_xvfb "$size"
    start_show "full_$size" wine "$APP/nitrate.exe"
    find_window
    window_size
    [ "${WIN_W}x${WIN_H}" = "$size" ] || fail "fullscreen window is ${WIN_W}x${WIN_H} on a $size screen"
    wait_frames 25
    shot "full_$size" root
    send_key Escape
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS after Escape on $size"
    check_shots 0 "full_$size" || fail "the $size screen does not show the frame in its viewport"
    stop_wine
    stop_xvfb
done
echo "PASS"
