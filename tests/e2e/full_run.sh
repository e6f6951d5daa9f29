# The whole show to its natural end (about two and a half minutes): it ends by itself with
# status 0 after a music position of 1841 or more. Also prints the run's figures: time from
# exec to the first presented frame (without the wait for the first music position), frames
# presented per second, peak resident memory. The figures are reported, not judged here.
source "$(dirname "$0")/lib.sh"

start_xvfb 1280x800
start_show full_run "$NITRATE" -w
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "exit status $SHOW_STATUS at the end of the show"
last=$(report_value last_position)
[ -n "$last" ] && [ "$last" -ge 1841 ] || fail "last music position $last, expected 1841 or more"
last_traced=$(tail -n1 "$SHOW.trace" | awk '{ print $3 }')
[ "$last_traced" = "$last" ] || fail "trace ends at position $last_traced, report says $last"
# Only the last frame passes 1840: the show ends right after presenting it.
passed=$(awk '$3 > 1840' "$SHOW.trace" | wc -l)
[ "$passed" = 1 ] || fail "$passed frames past position 1840, expected exactly 1"

first_ns=$(report_value first_present_ns)
wait_ms=$(report_value wait_ms)
frames=$(report_value frames)
clock=$(report_value last_frame_clock)
rss=$(report_value max_rss_kb)
per_second=$(awk '$1 == "frames_per_second" { $1 = ""; print }' "$SHOW.report")
echo "last position $last, frames $frames, last frame clock $clock"
awk -v exec_ns="$SHOW_EXEC_NS" -v first_ns="$first_ns" -v wait_ms="$wait_ms" \
    -v frames="$frames" -v clock="$clock" -v rss="$rss" -v ps="$per_second" 'BEGIN {
    n = split(ps, s, " ")
    min = 1e9; for (i = 1; i < n; ++i) { if (s[i] < min) min = s[i]; if (s[i] < 24) low++ }
    printf "figure exec_to_first_frame_ms %.1f (wait for the first music position %d ms excluded)\n", (first_ns - exec_ns) / 1e6 - wait_ms, wait_ms
    printf "figure frames_per_second_mean %.2f over %.1f s\n", frames / (clock * 0.02), clock * 0.02
    printf "figure frames_per_second_min %d (whole seconds: %d, below 24: %d)\n", min, n - 1, low + 0
    printf "figure peak_rss_mb %.1f\n", rss / 1024
}'
echo "PASS"
