# nitrate --at: for a seeded set of moments, the first picture on the screen is the capture's
# frame at that moment (nitrate-capture --from), and the sound from there on equals, sample for
# sample, `nitrate-mod render --embedded` from the moment's audio frame. Each moment runs
# `nitrate -w --maker --at POS`, which waits paused on its first picture (screenshot), then
# plays on after P (sound). A few moments given as M:SS.s run `nitrate -w --at` alone and check
# the sound and the first traced picture. One Xvfb serves every run.
source "$(dirname "$0")/lib.sh"

[ -n "${NITRATE_MOD:-}" ] || fail "nitrate-mod is not built"
[ -n "${NITRATE_CAPTURE:-}" ] || fail "nitrate-capture is not built"
SEED=${MOMENTS_SEED:-27}
COUNT=${MOMENTS_COUNT:-20}
HEARD=2 # seconds of sound compared after each moment
OVERLAY_ROWS=48 # the maker's overlay covers the picture's bottom rows

"$NITRATE_MOD" render --embedded "$WORK/render.wav" --seconds 150

# Music positions songpos x 100 + row up to the show's last row, from the seed; two fixed ones.
moments=(100 1740)
RANDOM=$SEED
while [ ${#moments[@]} -lt "$COUNT" ]; do
    pos=$((RANDOM % 18 * 100 + RANDOM % 64))
    [[ " ${moments[*]} " == *" $pos "* ]] || moments+=("$pos")
done

# until_audio SECONDS: until the show has played that long. The device writes silence while it
# is paused (and before the music starts), so the file's size says nothing; the pictures come
# at the sound's pace, 25 a second at most.
until_audio() { wait_frames $(($(traced_frames) + $1 * 25)); }

# check_sound SAMPLE: the show's sound equals the render from that audio frame on.
check_sound() {
    sox "$WORK/render.wav" "$WORK/from.wav" trim "${1}s"
    "$AUDIO_COMPARE" "$SHOW.raw" "$WORK/from.wav" "$HEARD" >"$SHOW.audio" ||
        { cat "$SHOW.audio"; fail "the sound after the jump differs from the render"; }
}

first_trace() { head -n1 "$SHOW.trace" | awk -v f="$1" '{ print $f }'; }

start_xvfb 1280x800
for pos in "${moments[@]}"; do
    cap="$WORK/cap_$pos"
    "$NITRATE_CAPTURE" "$cap" --format png --from "$pos" --size 320x200 --fps 25 --quiet \
        --to $((pos + 1))
    start_show "at_$pos" "$NITRATE" -w --maker --at "$pos"
    find_window
    wait_frames 1
    shot "at_$pos"
    "$FRAME_CHECK" still "$WORK/at_$pos.xwd" 2 "$cap/frame_000000.png" "$OVERLAY_ROWS" ||
        fail "the first picture at $pos is not the capture's"
    # The first picture is picture k of the capture's cadence (frame clock 2k, at 40k ms):
    # the sound goes on from audio frame 1764 k.
    clock=$(first_trace 2)
    send_key p
    until_audio $((HEARD + 1))
    send_key Escape
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS at $pos"
    check_sound $((clock * 882))
    echo "$pos: picture and sound of the moment (frame clock $clock)"
done

# Times of the song: the first picture is the one drawn last at or before the time, at the
# capture's cadence (40 ms a picture), and the sound starts at the time's own audio frame.
for when in 0:31.5 1:07.25 2:15.4; do
    start_show "time_${when//[:.]/_}" "$NITRATE" -w --at "$when"
    find_window
    wait_frames 1
    until_audio $((HEARD + 1))
    send_key Escape
    wait_show
    [ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS at $when"
    ms=$(awk -v w="$when" 'BEGIN { split(w, p, ":"); printf "%d", (p[1] * 60 + p[2]) * 1000 + 0.5 }')
    [ "$(first_trace 2)" = $((ms / 40 * 2)) ] ||
        fail "at $when the first picture has frame clock $(first_trace 2), not $((ms / 40 * 2))"
    check_sound $((ms * 441 / 10))
    echo "$when: the sound from audio frame $((ms * 441 / 10)), picture at frame clock $((ms / 40 * 2))"
done
echo "PASS"
