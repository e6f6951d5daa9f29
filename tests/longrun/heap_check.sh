#!/usr/bin/env bash
# Nothing allocated after start-up: captures the whole show and its first
# seconds (nitrate-capture to .y4m at 320x200, 25 fps) under heaptrack and
# counts the allocations made by the show's own code (the demo loop, effects,
# sync engine, player, mixer, display tables). Each allocation is charged to
# the innermost source file of this project on its stack; the capture's own
# files (recorder, sinks, cue sheet, session callbacks) keep copies of the
# pictures and the audio, which is their job, and are reported apart.
# The show's count must not depend on how long the show runs.
#   heap_check.sh NITRATE_CAPTURE WORK_DIR
set -euo pipefail
capture=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

show_files='loop|show|timeline|engine|positions|triggers|platform|kokko|maf|tunneli|video|text|post|mosaic|replay|loader|commands|tuning|mixer|driver|palette|viewport|tables|videot'
capture_files='session|recorder|sinks|cues|output|main|keys|scale|options|ffmpeg'

# Prints "show N capture M" for one heaptrack record.
count() {
  heaptrack_print "$1" --flamegraph-cost-type allocations -F "$1.stacks" >/dev/null
  awk -v show="^($show_files)\\\\.cpp\$" -v cap="^($capture_files)\\\\.cpp\$" '
    {
      n = $NF; $NF = ""
      k = split($0, f, ";")
      owner = "other"
      for (i = k; i >= 1; --i) {
        if (match(f[i], /\(([A-Za-z0-9_]+\.cpp)\)/)) {
          file = substr(f[i], RSTART + 1, RLENGTH - 2)
          if (file ~ show) { owner = "show"; break }
          if (file ~ cap) { owner = "capture"; break }
        }
      }
      total[owner] += n
    }
    END { printf "show %d capture %d other %d\n", total["show"], total["capture"], total["other"] }
  ' "$1.stacks"
}

for run in short full; do
  extra=()
  [ "$run" = short ] && extra=(--to 100)
  heaptrack -o "$work/$run" "$capture" "$work/$run.y4m" --fps 25 --size 320x200 --quiet \
    "${extra[@]}" >"$work/$run.log" 2>&1
  rm -f "$work/$run.y4m"
  # heaptrack adds .zst (or .gz where it was built without zstd).
  record="$work/$run.zst"
  [ -f "$record" ] || record="$work/$run.gz"
  read -r _ show _ cap _ other < <(count "$record")
  peak=$(heaptrack_print "$record" 2>/dev/null | sed -n 's/^peak heap memory consumption: //p')
  echo "$run: show code $show allocations, capture $cap, other $other; peak heap $peak"
  eval "${run}_show=$show"
done

if [ "$short_show" -ne "$full_show" ]; then
  echo "FAIL: the show's code allocated $((full_show - short_show)) more times over the whole show than over its first seconds" >&2
  exit 1
fi
if [ "$full_show" -eq 0 ]; then
  echo "FAIL: no allocation of the show's code was seen at all: the stacks were not attributed" >&2
  exit 1
fi
echo "ok: the show's code allocates $full_show times, all at start-up"
