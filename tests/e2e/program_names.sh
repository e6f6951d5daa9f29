# The program name and arguments choose window or fullscreen: "nitratew" (a link to the program)
# opens a 320x200 window whatever its arguments; "nitrate -w x" runs fullscreen.
source "$(dirname "$0")/lib.sh"

NITRATEW="$(dirname "$NITRATE")/nitratew"
[ -L "$NITRATEW" ] || fail "$NITRATEW is not a link"
[ "$(readlink -f "$NITRATEW")" = "$(readlink -f "$NITRATE")" ] || fail "nitratew does not lead to nitrate"

start_xvfb 1280x800

check_run() { # name expected-size program args...
    local name=$1 expected=$2
    shift 2
    start_show "$name" "$@"
    find_window
    window_size
    wait_frames 5
    send_key Escape
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "$name: exit status $SHOW_STATUS"
    [ "${WIN_W}x${WIN_H}" = "$expected" ] || fail "$name: window ${WIN_W}x${WIN_H}, expected $expected"
    echo "$name: ${WIN_W}x${WIN_H}"
}

check_run nitratew 320x200 "$NITRATEW"
check_run nitratew_args 320x200 "$NITRATEW" -x y
check_run dash_w_x 1280x800 "$NITRATE" -w x
check_run no_args 1280x800 "$NITRATE"
echo "PASS"
