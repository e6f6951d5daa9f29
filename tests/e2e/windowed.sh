# The show in a window: its size and icon, screenshots that equal the frames the per-frame code renders,
# closing the window does not end it, F4 reaches the frame loop and shows the film strip on the
# frame that took it, Escape ends it with status 0 after that frame is presented.
source "$(dirname "$0")/lib.sh"

start_xvfb 1280x800
start_show windowed "$NITRATE" -w
find_window
window_size
[ "$WIN_W" = 320 ] && [ "$WIN_H" = 200 ] || fail "window is ${WIN_W}x${WIN_H}, not 320x200"
echo "window ${WIN_W}x${WIN_H}"

# The window carries the show's icon, not the window system's default: SDL 1.2 hands X a picture
# of it (a pixmap in the window's hints), SDL 2 under the compatibility layer its pixels, which
# must be the icon's 32-pixel picture.
xprop -id "$WID" -f _NET_WM_ICON 32c '=$0+' WM_HINTS _NET_WM_ICON >"$WORK/icon.txt" 2>&1 || true
if grep -q '^_NET_WM_ICON[^:]*=' "$WORK/icon.txt"; then
    python3 "$(dirname "$0")/window_icon.py" "$WORK/icon.txt" \
        "$(dirname "$0")/../../packaging/icons/nitrate-32.png" || fail "the window's icon is not the show's"
else
    grep -q 'bitmap id # to use for icon' "$WORK/icon.txt" ||
        fail "the window has no icon: $(cat "$WORK/icon.txt")"
    echo "the window has an icon picture"
fi

# Pictures at a few moments of the opening (clip, text, noise).
wait_frames 20
shot early
wait_frames 60
shot middle
wait_frames 110
shot later

# A window manager's close button: the show ignores the quit request and goes on.
"$WM_DELETE" "$WID"
before=$(traced_frames)
wait_frames $((before + 20))
echo "close request ignored: $before -> $(traced_frames) frames"

# F4 turns the film strip on for the frame that takes the key. That frame shows for 40 ms only,
# so rather than race it with screenshots, each press is followed in the trace until a
# presented frame took it; the film check below renders the traced frames again.
f4_frames() { # traced frames whose keys (the fields between the position and "t") hold F4
    awk '{ for (i = 4; i <= NF && $i != "t"; ++i) if ($i == 285) { n++; break } } END { print n + 0 }' \
        "$SHOW.trace"
}
for i in 1 2 3; do
    taken=$(f4_frames)
    send_key F4
    for _ in $(seq 300); do
        [ "$(f4_frames)" -gt "$taken" ] && break
        show_alive || fail "the show ended while F4 was pressed"
        sleep 0.1
    done
    [ "$(f4_frames)" -gt "$taken" ] || fail "no presented frame took F4 press $i within 30 s"
done
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS after Escape"
last=$(tail -n1 "$SHOW.trace")
echo "last traced frame: $last"
# The frame that took Escape was presented (the trace line is written after presenting).
awk '{ for (i = 4; i < NF; ++i) if ($i == "t") break; else if ($i == 27) found = 1 } END { exit !found }' \
    <<<"$last" || fail "the last presented frame did not take the Escape key"
[ "$(report_value frames)" = "$(traced_frames)" ] || fail "report and trace disagree on the frame count"

check_shots 2 early middle later || fail "a screenshot matches no rendered frame"
"$FRAME_CHECK" film "$SHOW.trace" >"$WORK/film.out" ||
    fail "a frame did not present the film strip as its part and keys ask: $(grep -v 'its buffer' "$WORK/film.out")"
cat "$WORK/film.out"
echo "PASS"
