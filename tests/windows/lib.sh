# Shared pieces of the Windows tests: the desktop's end-to-end pieces (a private Xvfb, the show
# started with its trace, report and audio file, screenshots, cleanup), with the programs of the
# release zip run under Wine. The zip is unpacked into a folder whose name has spaces, as a user
# may do. From the environment CTest sets: NITRATE_ZIP, WINEPREFIX (made by prefix.sh), and the
# desktop's FRAME_CHECK, AUDIO_COMPARE and NITRATE_MOD.
source "$(dirname "$0")/../e2e/lib.sh"

[ -s "${NITRATE_ZIP:-}" ] || fail "no Windows release zip (NITRATE_ZIP=${NITRATE_ZIP:-}): run the test windows_build"
[ -f "${WINEPREFIX:-}/system.reg" ] || fail "no Wine prefix (WINEPREFIX=${WINEPREFIX:-}): run the test windows_prefix"
# SDL for Windows chooses its own video driver (the desktop's tests name x11).
export VIDEO_DRIVER=
# Quiet: Wine's own notes would mix with the program's messages. No Mono or Gecko installers.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# unpack_zip: the zip into "$WORK/unpacked here/"; sets APP to its one folder.
unpack_zip() {
    local dest="$WORK/unpacked here"
    mkdir -p "$dest"
    (cd "$dest" && cmake -E tar xf "$NITRATE_ZIP") || fail "cannot unpack $NITRATE_ZIP"
    local folders=("$dest"/*)
    [ ${#folders[@]} = 1 ] && [ -d "${folders[0]}" ] || fail "the zip does not hold exactly one folder"
    APP=${folders[0]}
}

# find_window: as the desktop's, but Wine makes and drops short-lived windows of its own while
# a program starts, and xdotool's --sync search dies on one that goes away under it: search
# again until the show's window is there.
find_window() {
    local deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
        WID=$(xdotool search --name '^nitrate$' 2>/dev/null | head -n1) || true
        [ -n "$WID" ] && return 0
        sleep 0.1
    done
    fail "no window captioned nitrate within 120 s"
}

# wait_position N: until the show has presented a frame at music position N or later.
wait_position() {
    for _ in $(seq 1200); do
        [ -s "$SHOW.trace" ] && [ "$(awk 'END { print $3 }' "$SHOW.trace")" -ge "$1" ] && return 0
        show_alive || fail "the show ended before music position $1"
        sleep 0.1
    done
    fail "the show did not reach music position $1 in 120 s"
}

# Ends what Wine still runs for this prefix (the tests run one at a time: Wine's own helper
# programs outlive the show for a while otherwise).
stop_wine() {
    timeout 30 wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
}
trap 'status=$?; stop_wine; set +e; (exit $status); cleanup' EXIT
