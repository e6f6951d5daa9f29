# The show in a window: its size, screenshots that equal the frames the per-frame code renders,
# closing the window does not end it, F4 shows the film strip on its frame, Escape ends it with
# status 0 after that frame is presented.
source "$(dirname "$0")/lib.sh"

start_xvfb 1280x800
start_show windowed "$NITRATE" -w
find_window
window_size
[ "$WIN_W" = 320 ] && [ "$WIN_H" = 200 ] || fail "window is ${WIN_W}x${WIN_H}, not 320x200"
echo "window ${WIN_W}x${WIN_H}"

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
sleep 1.5
show_alive || fail "the show ended when its window was asked to close"
[ "$(traced_frames)" -gt $((before + 20)) ] || fail "the show stopped presenting after the close request"
echo "close request ignored: $before -> $(traced_frames) frames"

# F4 turns the film strip on for the frame that takes the key; that frame shows for 40 ms only,
# so rapid grabs run while the key is sent.
F4_SHOTS=()
for i in 1 2 3; do
    grab_burst "f4_$i" 40 5 &
    grabber=$!
    sleep 0.05
    send_key F4
    wait "$grabber" || fail "grabbing the window failed"
    for j in $(seq 40); do F4_SHOTS+=("f4_${i}_$j"); done
    sleep 0.3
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
check_shots 2 "${F4_SHOTS[@]}" >/dev/null || fail "a rapid grab matches no rendered frame: $(grep nomatch "$WORK/check.out")"
# An odd number of F4 presses in the matched frame's keys means the film strip is on.
film_seen=$(awk '{ n = 0; for (i = 1; i <= NF && $i != "|"; ++i) if (seen && $i == 285) n++; else if ($i == "keys") seen = 1; seen = 0; if (n % 2) c++ } END { print c + 0 }' "$WORK/check.out")
echo "rapid grabs showing an F4 frame: $film_seen of ${#F4_SHOTS[@]}"
grep -m3 ' 285 ' "$WORK/check.out" || true
[ "$film_seen" -ge 1 ] || fail "no grab caught a frame that took F4"
echo "PASS"
