#!/bin/sh
# Renders the show's module through nitrate-mod (the show's own player and
# mixer) and draws spectrograms with sox: the whole song, then one per song
# position (7.68 s each at speed 6 / 125 BPM), for looking at by eye.
#
#   devtools/music-check/sonograms.sh NITRATE_MOD [MODULE] [OUTDIR] [BEFORE_MODULE]
#
# MODULE defaults to data/assets/formula3.mod, OUTDIR to music-check-out.
# With BEFORE_MODULE (an earlier version of the module, e.g. from
# `git show REV:data/assets/formula3.mod`), the same pictures of it go to
# OUTDIR/before, each pair side by side (before left) to OUTDIR/compare, and
# when MUSIC_LEVELS names the music-levels program, the figures of both renders
# to OUTDIR/levels-before.txt and OUTDIR/levels.txt.
# The PNGs are for looking at; do not commit them.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 NITRATE_MOD [MODULE] [OUTDIR] [BEFORE_MODULE]" >&2
    exit 2
fi
tool=$1
module=${2:-data/assets/formula3.mod}
out=${3:-music-check-out}
before=${4:-}

# sonograms MODULE DIR [LABEL]: song.wav, song.png and posNN.png in DIR.
sonograms() {
    mkdir -p "$2"
    "$tool" render "$1" "$2/song.wav"
    sox "$2/song.wav" -n remix - spectrogram -x 1800 -y 513 -z 90 -t "whole song${3:-}" \
        -o "$2/song.png"
    # One row is 6 ticks of 882 frames: 5292 frames, 64 rows a position.
    pos=0
    while [ $pos -lt 19 ]; do
        start=$((pos * 64 * 5292))
        name=$(printf 'pos%02d' $pos)
        sox "$2/song.wav" -n trim "${start}s" "$((64 * 5292))s" remix - \
            spectrogram -x 768 -y 513 -z 90 -t "position $pos${3:-}" -o "$2/$name.png"
        pos=$((pos + 1))
    done
}

sonograms "$module" "$out"
if [ -n "$before" ]; then
    command -v convert >/dev/null || { echo "$0: convert (imagemagick) is needed" >&2; exit 1; }
    sonograms "$before" "$out/before" " (before)"
    mkdir -p "$out/compare"
    for png in "$out"/*.png; do
        name=$(basename "$png")
        convert "$out/before/$name" "$png" +append "$out/compare/$name"
    done
    if [ -n "${MUSIC_LEVELS:-}" ]; then
        "$MUSIC_LEVELS" "$out/before/song.wav" >"$out/levels-before.txt"
        "$MUSIC_LEVELS" "$out/song.wav" >"$out/levels.txt"
    fi
fi
echo "spectrograms in $out"
