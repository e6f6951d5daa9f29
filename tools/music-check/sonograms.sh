#!/bin/sh
# Renders the show's module through nitrate-mod (the show's own player and
# mixer) and draws spectrograms with sox: the whole song, then one per song
# position (7.68 s each at speed 6 / 125 BPM), for looking at by eye.
#
#   tools/music-check/sonograms.sh NITRATE_MOD [MODULE] [OUTDIR]
#
# MODULE defaults to data/assets/formula3.mod, OUTDIR to music-check-out.
# The PNGs are for looking at; do not commit them.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 NITRATE_MOD [MODULE] [OUTDIR]" >&2
    exit 2
fi
tool=$1
module=${2:-data/assets/formula3.mod}
out=${3:-music-check-out}
mkdir -p "$out"
"$tool" render "$module" "$out/song.wav"
sox "$out/song.wav" -n remix - spectrogram -x 1800 -y 513 -z 90 -t "whole song" -o "$out/song.png"
# One row is 6 ticks of 882 frames: 5292 frames, 64 rows a position.
pos=0
while [ $pos -lt 19 ]; do
    start=$((pos * 64 * 5292))
    name=$(printf 'pos%02d' $pos)
    sox "$out/song.wav" -n trim "${start}s" "$((64 * 5292))s" remix - \
        spectrogram -x 768 -y 513 -z 90 -t "position $pos" -o "$out/$name.png"
    pos=$((pos + 1))
done
echo "spectrograms in $out"
