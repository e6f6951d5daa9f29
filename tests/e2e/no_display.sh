# The show without a display, on both SDL 1.2 libraries (the classic one the program is linked
# against, and the compatibility layer over SDL 2 in its place). With nothing to show the
# picture on, the program says so in one line on standard error, writes nothing to standard
# output (no terminal escape codes from a text-mode video driver), exits 1 at once and leaves
# nothing running. A video driver the user names in SDL_VIDEODRIVER is taken as named. The help
# is printed without any display.
source "$(dirname "$0")/lib.sh"

COMPAT_DIR=$(sdl12_compat_dir)

# A program that hung instead of leaving would be killed by timeout: status 137, not 1.
run_case() { # library, name, expected stderr line (extended regular expression), environment...
    local library=$1 name=$2 want=$3
    shift 3
    local libpath=() tag="$library.$name" status=0
    [ "$library" = compat ] && libpath=(LD_LIBRARY_PATH="$COMPAT_DIR")
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER \
        "${libpath[@]}" "$@" timeout -s KILL 30 "$NITRATE" -w \
        >"$WORK/$tag.out" 2>"$WORK/$tag.err" </dev/null || status=$?
    [ "$status" = 1 ] || fail "$tag: exit status $status, expected 1; stderr: $(head -c 400 "$WORK/$tag.err")"
    [ ! -s "$WORK/$tag.out" ] ||
        fail "$tag: wrote $(wc -c <"$WORK/$tag.out") bytes to standard output"
    [ "$(wc -l <"$WORK/$tag.err")" = 1 ] ||
        fail "$tag: expected one line on standard error, got: $(cat "$WORK/$tag.err")"
    grep -Eq "^nitrate: $want\$" "$WORK/$tag.err" ||
        fail "$tag: unexpected message: $(cat "$WORK/$tag.err")"
    echo "$tag: $(cat "$WORK/$tag.err")"
}

# The library each run really loads.
for library in classic compat; do
    libpath=()
    [ "$library" = compat ] && libpath=(LD_LIBRARY_PATH="$COMPAT_DIR")
    sdl=$(env "${libpath[@]}" ldd "$NITRATE" | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
    case "$library:$sdl" in
    compat:"$COMPAT_DIR"/*) ;;
    classic:"$COMPAT_DIR"/* | *:) fail "$library: the program loads SDL 1.2 from '$sdl'" ;;
    esac
    echo "$library: $sdl"
done

for library in classic compat; do
    # No display at all, the default environment (the audio device left to SDL too, whose
    # complaints must not show): the case of an ssh session.
    run_case "$library" no_display 'no display: set DISPLAY or run in a desktop session'
    # A DISPLAY that names no server: SDL's own reason follows, on the same line.
    run_case "$library" no_x_server 'no display: cannot open DISPLAY=:31999: [^ ].*' DISPLAY=:31999
    # The user's choice of driver stands, and its failure is reported as such.
    run_case "$library" named_x11 'cannot open .*' DISPLAY=:31999 SDL_VIDEODRIVER=x11 \
        SDL_AUDIODRIVER=dummy
    run_case "$library" named_dummy 'cannot open a 320x200 OpenGL window: .*' \
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
done
# The help needs no display: each way of asking prints it on standard output, alone, with
# status 0, and no show starts (it would fail here, with status 1 and a message).
for ask in --help -h; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 30 "$NITRATE" -w "$ask" \
        >"$WORK/help.out" 2>"$WORK/help.err" </dev/null || status=$?
    [ "$status" = 0 ] || fail "nitrate $ask: status $status: $(cat "$WORK/help.err")"
    [ ! -s "$WORK/help.err" ] || fail "nitrate $ask wrote to standard error: $(cat "$WORK/help.err")"
    grep -q '^usage: nitrate \[-w\] \[--at WHEN\] \[--maker\]$' "$WORK/help.out" || fail "nitrate $ask: no usage: $(cat "$WORK/help.out")"
done
echo "help: $(head -n1 "$WORK/help.out")"
# With a display, the very same environment gets the window on either library.
for library in classic compat; do
    start_xvfb 1280x800
    if [ "$library" = compat ]; then
        LD_LIBRARY_PATH="$COMPAT_DIR" VIDEO_DRIVER= AUDIO_DRIVER=dummy start_show "display_$library" "$NITRATE" -w
    else
        VIDEO_DRIVER= AUDIO_DRIVER=dummy start_show "display_$library" "$NITRATE" -w
    fi
    find_window
    wait_frames 5
    grep -q "$COMPAT_DIR" "/proc/$SHOW_PID/maps" && loaded=compat || loaded=classic
    [ "$loaded" = "$library" ] || fail "display_$library: the show runs on the $loaded library"
    send_key Escape
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "display_$library: exit status $SHOW_STATUS after Escape"
    [ ! -s "$SHOW.out" ] || fail "display_$library: wrote to standard output"
    echo "display_$library: $(traced_frames) frames presented in a window, status 0"
    stop_xvfb
done
echo "PASS"
