#!/usr/bin/env python3
"""Checks the show's module by ear, as aubio hears a render of it.

    devtools/music-check/aubio_check.py NITRATE_MOD MODULE

Renders MODULE through nitrate-mod (the show's player and mixer), then:
  - tempo: `aubio tempo` over the drummed body (positions 2 to 17) must find the
    written tempo, 125 BPM (speed 6: four rows a beat), within 2 %;
  - onsets: `aubio onset` over the whole song; nearly every onset must fall on a
    row where a note starts, nearly every row where the kick, snare, clap, tom,
    crash or boom plays must have an onset, and every row where the picture
    changes on a hit (TIMELINE_HITS) must have one.
Prints the figures and exits 1 when a check fails, 2 on a usage or tool error.
"""
import os
import subprocess
import sys
import tempfile

ROW_SECONDS = 6 * 882 / 44100.0  # speed 6 at 125 BPM
TEMPO = 125.0
TOLERANCE = 0.030                # seconds between an onset and its row
STRONG = ("kick", "snare", "clap", "tom", "crash", "boom")
# (song position, row) where the choreography expects the music to hit: text
# flashes, stutter restarts, direction reversals, section starts, the end.
TIMELINE_HITS = ([(p, 38) for p in (8, 9, 14, 15)] +
                 [(p, r) for p in (11, 17) for r in (1, 2, 3, 32, 33, 34, 35, 36)] +
                 [(5, 2), (5, 16), (5, 34), (5, 60), (13, 2), (13, 16), (13, 34), (13, 60)] +
                 [(1, 0), (1, 32), (2, 0), (4, 0), (4, 40), (6, 40), (10, 0), (16, 0),
                  (18, 0)])
MIN_PRECISION = 0.85
MIN_RECALL = 0.80


def read_rows(path):
    """Yields (time, channel, sample name) for every note of the song in play order."""
    d = open(path, "rb").read()
    names = {}
    for i in range(31):
        h = d[20 + 30 * i:50 + 30 * i]
        names[i + 1] = h[:22].split(b"\0")[0].decode("latin-1")
    song_length = d[950]
    order = d[952:952 + song_length]
    for pos, pattern in enumerate(order):
        for row in range(64):
            for ch in range(4):
                at = 1084 + pattern * 1024 + (row * 4 + ch) * 4
                c = d[at:at + 4]
                period = (c[0] & 15) << 8 | c[1]
                sample = (c[0] & 0xF0) | c[2] >> 4
                if period:
                    yield (pos * 64 + row) * ROW_SECONDS, pos, names.get(sample, "")


def run(args):
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, module = sys.argv[1], sys.argv[2]
    notes = list(read_rows(module))
    note_rows = sorted({round(t, 6) for t, _, _ in notes})
    strong_rows = sorted({round(t, 6) for t, pos, name in notes
                          if 2 <= pos <= 17 and name.startswith(STRONG)})
    with tempfile.TemporaryDirectory() as tmp:
        song = os.path.join(tmp, "song.wav")
        body = os.path.join(tmp, "body.wav")
        run([tool, "render", module, song])
        start, end = 2 * 64 * ROW_SECONDS, 18 * 64 * ROW_SECONDS
        run(["sox", song, body, "trim", "%.6f" % start, "=%.6f" % end])
        tempo_out = run(["aubio", "tempo", "-i", body]).split()
        bpm = float(tempo_out[tempo_out.index("bpm") - 1])
        onsets = [float(v) for v in run(["aubio", "onset", "-i", song]).split()]

    def near(t, rows):
        # rows is sorted; the nearest row start to t
        lo, hi = 0, len(rows)
        while lo < hi:
            mid = (lo + hi) // 2
            if rows[mid] < t:
                lo = mid + 1
            else:
                hi = mid
        best = min((abs(rows[i] - t) for i in (lo - 1, lo) if 0 <= i < len(rows)),
                   default=1e9)
        return best

    on_rows = [o for o in onsets if near(o, note_rows) <= TOLERANCE]
    heard = [r for r in strong_rows if near(r, onsets) <= TOLERANCE]
    offsets = sorted(o - min(note_rows, key=lambda r: abs(r - o)) for o in on_rows)
    precision = len(on_rows) / max(1, len(onsets))
    recall = len(heard) / max(1, len(strong_rows))
    median = offsets[len(offsets) // 2] if offsets else float("nan")
    print("tempo of positions 2-17: %.2f BPM (written %.0f)" % (bpm, TEMPO))
    print("onsets: %d, on a note row (+-%d ms): %d (%.1f %%), median offset %+.1f ms"
          % (len(onsets), TOLERANCE * 1000, len(on_rows), 100 * precision, 1000 * median))
    print("drum rows (kick, snare, clap, tom, crash, boom) in positions 2-17: %d, "
          "with an onset: %d (%.1f %%)" % (len(strong_rows), len(heard), 100 * recall))
    missed = [(p, r) for p, r in TIMELINE_HITS
              if near((p * 64 + r) * ROW_SECONDS, onsets) > TOLERANCE]
    print("timeline hits with an onset: %d of %d"
          % (len(TIMELINE_HITS) - len(missed), len(TIMELINE_HITS)))
    failed = []
    for p, r in missed:
        failed.append("no onset at position %d row %d" % (p, r))
    if abs(bpm - TEMPO) > 0.02 * TEMPO:
        failed.append("tempo %.2f is not %.0f" % (bpm, TEMPO))
    if precision < MIN_PRECISION:
        failed.append("only %.1f %% of onsets fall on note rows" % (100 * precision))
    if recall < MIN_RECALL:
        failed.append("only %.1f %% of drum rows have an onset" % (100 * recall))
    for f in failed:
        print("FAIL: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, subprocess.CalledProcessError, ValueError) as e:
        print("aubio_check: %s" % e, file=sys.stderr)
        sys.exit(2)
