# Fullscreen on several desktop sizes: the picture sits in the viewport of the display rules,
# black bars around it, and equals the frame the per-frame code renders.
source "$(dirname "$0")/lib.sh"

for size in 1920x1080 1024x768 720x576; do
    start_xvfb "$size"
    start_show "full_$size" "$NITRATE"
    find_window
    window_size
    [ "${WIN_W}x${WIN_H}" = "$size" ] || fail "fullscreen window is ${WIN_W}x${WIN_H} on a $size screen"
    wait_frames 25
    shot "full_$size" root
    xdotool key Escape # fullscreen: SDL grabs the keyboard
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS after Escape on $size"
    check_shots 0 "full_$size" || fail "the $size screen does not show the frame in its viewport"
    stop_xvfb
done
echo "PASS"
