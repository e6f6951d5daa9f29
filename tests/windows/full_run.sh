# The whole Windows show under Wine with SDL's default audio driver on a machine with no sound
# device: the audio open fails, the show falls back to the clock and runs to its natural end,
# silent and in step with the music, and ends by itself with status 0. Prints the figures:
# time from exec to the first picture (without the wait for the first music position) and
# pictures per second.
source "$(dirname "$0")/lib.sh"

unpack_zip
start_xvfb 1280x800
# Wine without its audio drivers is a Windows machine without a sound device, whatever this
# machine has.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv=d" \
    start_show full_run env -u SDL_AUDIODRIVER wine "$APP/nitratew.exe"
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS at the end of the show: $(cat "$SHOW.err")"
[ ! -s "$SHOW.raw" ] || fail "no sound device, yet audio was written"
last=$(report_value last_position)
[ -n "$last" ] && [ "$last" -ge 1841 ] || fail "last music position $last, expected 1841 or more"
passed=$(awk '$3 > 1840' "$SHOW.trace" | wc -l)
[ "$passed" = 1 ] || fail "$passed frames past position 1840, expected exactly 1"

# In step: the music reached the show's last position (1841) when the show's clock said it
# should. The desktop's show without a sound device (tests/e2e/failures.sh's case, run to the
# end) ends at frame clock 7159 (143.18 s; 20 ms units): the sync engine plays the music on
# that clock. Half a second of slack: the end comes with the first frame past the position.
clock=$(report_value last_frame_clock)
echo "show clock at the end: $clock units ($(awk -v c="$clock" 'BEGIN { printf "%.2f", c * 0.02 }') s)"
[ "$clock" -ge $((7159 - 25)) ] && [ "$clock" -le $((7159 + 25)) ] ||
    fail "the music ended at frame clock $clock, not near 7159: not in step"

first_ns=$(report_value first_present_ns)
wait_ms=$(report_value wait_ms)
frames=$(report_value frames)
per_second=$(awk '$1 == "frames_per_second" { $1 = ""; print }' "$SHOW.report")
awk -v exec_ns="$SHOW_EXEC_NS" -v first_ns="$first_ns" -v wait_ms="$wait_ms" \
    -v frames="$frames" -v clock="$clock" -v ps="$per_second" 'BEGIN {
    n = split(ps, s, " ")
    min = 1e9; for (i = 1; i < n; ++i) if (s[i] < min) min = s[i]
    printf "figure wine_exec_to_first_picture_ms %.1f (wait for the first music position %d ms excluded)\n", (first_ns - exec_ns) / 1e6 - wait_ms, wait_ms
    printf "figure wine_pictures_per_second_mean %.2f over %.1f s\n", frames / (clock * 0.02), clock * 0.02
    printf "figure wine_pictures_per_second_min %d\n", min
}'
echo "PASS"
