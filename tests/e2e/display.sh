# The display module alone in a real X server: frames of depth 8, 16 and 32, the channel swap,
# the 320x240 window of the 4:3 flag, and the Escape latch of koelli_exitevent.
source "$(dirname "$0")/lib.sh"

start_xvfb 1280x800

probe() { # depth flags expected-window-size
    local depth=$1 flags=$2 size=$3 name="probe_$1_$2"
    wait_no_window
    "$KOELLI_PROBE" "$depth" "$flags" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    SHOW_PID=$!
    STARTED_PIDS+=($SHOW_PID)
    find_window
    window_size
    [ "${WIN_W}x${WIN_H}" = "$size" ] || fail "$name: window ${WIN_W}x${WIN_H}, expected $size"
    # Quadrant centres against the colours the probe expects, once the probe has presented
    # (it prints the colours first): shots until they show, with a generous deadline.
    local q tries=0 mismatch
    while :; do
        shot "$name"
        mismatch=
        q=0
        for pos in "1 1" "3 1" "1 3" "3 3"; do
            set -- $pos
            local x=$(($1 * WIN_W / 4)) y=$(($2 * WIN_H / 4))
            local want got
            want=$(sed -n "$((q + 1))p" "$WORK/$name.out")
            got=$("$FRAME_CHECK" pixel "$WORK/$name.xwd" "$x" "$y")
            [ "$got" = "$want" ] || mismatch="pixel ($x, $y) is $got, expected $want"
            q=$((q + 1))
        done
        [ -z "$mismatch" ] && break
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || fail "$name: $mismatch"
        show_alive || fail "$name: the probe ended: $(cat "$WORK/$name.err")"
        sleep 0.1
    done
    # Other keys leave the latch alone; Escape sets it and the probe ends.
    send_key a
    send_key Return
    sleep 0.3
    show_alive || fail "$name: a key other than Escape ended the probe"
    send_key Escape
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "$name: status $SHOW_STATUS: $(cat "$WORK/$name.err")"
    echo "$name: ${WIN_W}x${WIN_H}, quadrants as expected, $(tail -n1 "$WORK/$name.out")"
}

probe 8 2 320x200
probe 16 2 320x200
probe 32 2 320x200
probe 32 3 320x200
probe 8 6 320x240
echo "PASS"
