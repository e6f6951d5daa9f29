# Keys under Wine do what they do on the desktop: Return, Space, Up and F1-F4 reach the show
# as the desktop's key codes, in order, and the screenshots after each equal the frames the
# desktop's per-frame code renders with those keys (and not without them); Escape ends the
# show with status 0 after the frame that took it is presented. The window's close box does not
# end it.
source "$(dirname "$0")/lib.sh"

unpack_zip
start_xvfb 1280x800
start_show keys wine "$APP/nitratew.exe"
find_window
# The window's close box (a window manager's close request, which Wine hands the program as
# Windows' own): the show goes on, as the readme says.
wait_frames 5
before=$(traced_frames)
"$WM_DELETE" "$WID"
wait_frames $((before + 20))
echo "close request ignored: $before -> $(traced_frames) frames"
# Into the part with the tunnel, the clips and the effects the keys switch.
wait_position 110

declare -A code=([Return]=13 [space]=32 [Up]=273 [F1]=282 [F2]=283 [F3]=284 [F4]=285)
pressed=(Return space Up F1 F2 F3 F4 Up space)
keys_taken() { # every key code in the trace, in order
    awk '{ for (i = 4; i <= NF && $i != "t"; ++i) printf "%s ", $i }' "$SHOW.trace"
}
shots=()
for i in "${!pressed[@]}"; do
    count=$(traced_frames)
    send_key "${pressed[$i]}"
    # Two more frames after the one that took the key: its effect is on the screen.
    for _ in $(seq 300); do
        [ "$(traced_frames)" -ge $((count + 3)) ] && [ "$(keys_taken | wc -w)" -gt "$i" ] && break
        show_alive || fail "the show ended after ${pressed[$i]}"
        sleep 0.1
    done
    shot "key$i"
    shots+=("key$i")
done
want=""
for k in "${pressed[@]}"; do want+="${code[$k]} "; done
[ "$(keys_taken)" = "$want" ] || fail "keys taken: $(keys_taken), expected $want"
echo "keys taken in order: $want"
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS after Escape: $(cat "$SHOW.err")"
awk '{ for (i = 4; i < NF; ++i) if ($i == "t") break; else if ($i == 27) found = 1 } END { exit !found }' \
    <<<"$(tail -n1 "$SHOW.trace")" || fail "the last presented frame did not take the Escape key"

check_shots 2 "${shots[@]}" || fail "a screenshot after a key matches no rendered frame"
# The keys made a difference: without them the same shots are not all frames that would have
# been rendered.
mv "$SHOW.trace" "$SHOW.with-keys"
awk '{ line = $1 " " $2 " " $3; for (i = 4; i <= NF; ++i) if ($i == "t") break
       for (; i <= NF; ++i) line = line " " $i; print line }' "$SHOW.with-keys" >"$SHOW.trace"
status=0
check_shots 2 "${shots[@]}" >/dev/null || status=$?
[ "$status" = 1 ] || fail "without the keys the shots do not fail to match (status $status)"
echo "PASS"
