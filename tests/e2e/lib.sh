# Shared pieces of the end-to-end scripts: a private Xvfb, the show started with its audio going
# to a file, screenshots with their wall-clock times, and cleanup of everything started here.
# Programs come from the environment CTest sets: NITRATE, FRAME_CHECK, WM_DELETE, NITRATE_MOD.
set -euo pipefail

WORK=$(mktemp -d "${TMPDIR:-/tmp}/nitrate-e2e.XXXXXX")
STARTED_PIDS=()

cleanup() {
    local status=$?
    for pid in "${STARTED_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ "$status" -eq 0 ]; then rm -rf "$WORK"; else echo "e2e: files kept in $WORK" >&2; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

now_ns() { date +%s%N; }

# start_xvfb WIDTHxHEIGHT: a server of its own on a free display number; sets DISPLAY.
start_xvfb() {
    local fdfile="$WORK/display.$RANDOM"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$fdfile" 2>"$WORK/xvfb.log" &
    STARTED_PIDS+=($!)
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$fdfile" ] && grep -q '^[0-9]' "$fdfile"; then break; fi
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
        sleep 0.1
    done
    [ -s "$fdfile" ] || fail "Xvfb gave no display number"
    export DISPLAY=":$(head -n1 "$fdfile")"
}

stop_xvfb() {
    kill -KILL "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
}

# wait_no_window: the window of an earlier program on the same server may outlive it for a
# moment; wait for it to go, so that find_window cannot pick it up.
wait_no_window() {
    for _ in $(seq 100); do
        xdotool search --name '^nitrate$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "a window captioned nitrate stays after its program ended"
}

# start_show NAME PROGRAM ARGS...: runs the show in the background with its trace, report and
# audio file under $WORK/NAME.*; sets SHOW_PID and SHOW (the file prefix). VIDEO_DRIVER set
# but empty leaves the choice of video driver to the program (default: x11); AUDIO_DRIVER
# names SDL's audio driver (default: disk).
start_show() {
    local name=$1
    shift
    wait_no_window
    SHOW="$WORK/$name"
    SHOW_EXEC_NS=$(now_ns)
    local video=(SDL_VIDEODRIVER="${VIDEO_DRIVER-x11}")
    [ -n "${VIDEO_DRIVER-x11}" ] || video=(-u SDL_VIDEODRIVER)
    env "${video[@]}" SDL_AUDIODRIVER="${AUDIO_DRIVER:-disk}" \
        SDL_DISKAUDIOFILE="$SHOW.raw" SDL_DISKAUDIODELAY=46 \
        NITRATE_TRACE="$SHOW.trace" NITRATE_REPORT="$SHOW.report" \
        "$@" >"$SHOW.out" 2>"$SHOW.err" &
    SHOW_PID=$!
    STARTED_PIDS+=($SHOW_PID)
}

# wait_show: waits for the show to end by itself; sets SHOW_STATUS.
wait_show() {
    SHOW_STATUS=0
    wait "$SHOW_PID" || SHOW_STATUS=$?
}

show_alive() { kill -0 "$SHOW_PID" 2>/dev/null; }

# find_window: the show's window by its caption; sets WID.
# xdotool's --sync search dies (BadWindow) when a window goes away while it walks the tree, as
# SDL's own do while a fullscreen mode is set up: search again until the deadline instead.
find_window() {
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        WID=$(xdotool search --name '^nitrate$' 2>/dev/null | head -n1) || true
        [ -n "$WID" ] && return 0
        sleep 0.1
    done
    fail "no window captioned nitrate"
}

# window_size: sets WIN_W and WIN_H of $WID.
window_size() {
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    WIN_W=$WIDTH
    WIN_H=$HEIGHT
}

traced_frames() { if [ -f "$SHOW.trace" ]; then wc -l <"$SHOW.trace"; else echo 0; fi; }

# wait_frames N: until the show has presented N frames.
wait_frames() {
    for _ in $(seq 300); do
        [ "$(traced_frames)" -ge "$1" ] && return 0
        show_alive || fail "the show ended before presenting $1 frames"
        sleep 0.1
    done
    fail "the show presented fewer than $1 frames in 30 s"
}

# send_key KEY: the key to the show's window (the pointer goes onto it first).
send_key() { xdotool mousemove --window "$WID" 10 10 key "$1"; }

# shot NAME [root]: xwd of the show's window (or of the whole screen); records the times
# before and after in NAME.time.
shot() {
    local t0 t1
    t0=$(now_ns)
    if [ "${2:-}" = root ]; then
        xwd -root -silent >"$WORK/$1.xwd"
    else
        xwd -id "$WID" -silent >"$WORK/$1.xwd"
    fi
    t1=$(now_ns)
    echo "$t0 $t1" >"$WORK/$1.time"
}

# check_shots FLAGS NAME...: every screenshot shows a frame the per-frame code renders; the
# checker's lines (one per shot, "NAME: match frame N ... keys K... | ...") go to stdout and to
# $WORK/check.out.
check_shots() {
    local flags=$1
    shift
    local paths=()
    for name in "$@"; do paths+=("$WORK/$name"); done
    local status=0
    "$FRAME_CHECK" "$SHOW.trace" "$flags" "${paths[@]}" >"$WORK/check.out" || status=$?
    cat "$WORK/check.out"
    return $status
}


report_value() { awk -v k="$1" '$1 == k { print $2 }' "$SHOW.report"; }

# sdl12_compat_dir: prints the folder that holds SDL 1.2 as the compatibility layer over SDL 2
# (Debian's libsdl1.2-compat) for LD_LIBRARY_PATH, so that the same program can be run on both
# SDL 1.2 libraries. The package is extracted, not installed (it conflicts with the classic
# library), into $SDL12_COMPAT_ROOT (default: sdl12-compat in the current folder, which is the
# test's build folder) on first use; later calls find it there. SDL 2 itself (libsdl2-2.0-0)
# must be installed. Fails with a message when the layer cannot be had.
sdl12_compat_dir() {
    local root=${SDL12_COMPAT_ROOT:-$PWD/sdl12-compat}
    local lib
    lib=$(find "$root" -path '*/sdl12-compat/libSDL-1.2.so.0' 2>/dev/null | head -n1)
    if [ -z "$lib" ]; then
        mkdir -p "$root"
        local scratch
        scratch=$(mktemp -d "$root/extract.XXXXXX")
        (cd "$scratch" && apt-get download libsdl1.2-compat) >"$scratch/download.log" 2>&1 ||
            fail "cannot download libsdl1.2-compat: $(tail -n3 "$scratch/download.log")"
        dpkg-deb -x "$scratch"/libsdl1.2-compat_*.deb "$scratch/root" ||
            fail "cannot extract libsdl1.2-compat"
        # Whole folder into place at once: a later call never sees half an extraction.
        mv "$scratch/root/usr" "$root/usr" 2>/dev/null || true
        rm -rf "$scratch"
        lib=$(find "$root" -path '*/sdl12-compat/libSDL-1.2.so.0' 2>/dev/null | head -n1)
        [ -n "$lib" ] || fail "libsdl1.2-compat holds no sdl12-compat/libSDL-1.2.so.0"
    fi
    # grep reads the whole list: with -q it would stop early, and the writer's SIGPIPE would
    # fail the pipe under pipefail.
    /sbin/ldconfig -p | grep -c 'libSDL2-2.0.so.0 ' >/dev/null ||
        fail "the SDL 1.2 compatibility layer needs SDL 2 (Debian package libsdl2-2.0-0)"
    dirname "$lib"
}
