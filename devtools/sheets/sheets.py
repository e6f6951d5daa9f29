#!/usr/bin/env python3
"""Contact sheets of the show's visual assets, for looking at them.

usage: devtools/sheets/sheets.py OUTDIR [ASSETDIR] [--stills SHOW_STILLS [--before OLDDIR]]

Writes into OUTDIR (ASSETDIR defaults to data/assets):
  clipN.png     every frame of clip N in the order the video player shows it
                (0, 2, 4, ... then the odd frames backwards), 8 to a row, numbered
  texts.png     the text image, 3x, with each strip's rows marked by a grey bar at the left
  texture.png   the tunnel texture, 2 x 2 copies side by side (the seams must not show)
  show_NN.png   with --stills (the show-stills program of this folder, built with the show):
                the show's own frames, every 8th music row of song positions 0-9 (show_00)
                and 10-18 (show_10), each labelled with its music position; the clips
                there run through the tunnel, text, feedback, blur, blocks and film strip
                just as the timeline chains them
  blur.png      with --stills and --before: the stretches the timeline blurs vertically
                (816-831, 916-931, 1416-1431, 1516-1531), every fourth row, each stretch as
                a row of stills made with the clips of OLDDIR (another version of the clip
                files, e.g. from an older commit) above a row made with the built-in ones;
                the stripe figure of each row is printed (see stripe_figure)
Needs python3 and ImageMagick's convert and montage.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

CLIPS = [("clip0_countdown.raw", 63), ("clip1_dancer.raw", 35), ("clip2_match.raw", 10),
         ("clip3_reel.raw", 20), ("clip4_nut.raw", 45), ("clip5_walker.raw", 80),
         ("clip6_face.raw", 80), ("clip7_hands.raw", 80), ("clip8_pour.raw", 80),
         ("clip9_finger.raw", 80)]
COORD = [0, 33, 60, 88, 124, 148, 178, 203, 230, 264, 302, 335]
W, H, FRAME = 320, 200, 8000
CONVERT = "/usr/bin/convert"
MONTAGE = "/usr/bin/montage"
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Byte value -> its 8 pixels, least significant bit leftmost, lit = 255.
EXPAND = [bytes(255 if (v >> l) & 1 else 0 for l in range(8)) for v in range(256)]


def play_order(n):
    return list(range(0, n, 2)) + list(range(n - 1 if n % 2 == 0 else n - 2, 0, -2))


def write_png(path, w, h, pixels):
    pgm = b"P5 %d %d 255\n" % (w, h) + bytes(pixels)
    subprocess.run([CONVERT, "pgm:-", path], input=pgm, check=True)


def clip_sheet(data, n, path, cols=8, gap=4):
    order = play_order(n)
    rows = (len(order) + cols - 1) // cols
    sw, sh = cols * (W + gap) + gap, rows * (H + gap) + gap
    sheet = bytearray([96]) * (sw * sh)
    for i, f in enumerate(order):
        fx, fy = gap + (i % cols) * (W + gap), gap + (i // cols) * (H + gap)
        fr = data[f * FRAME:(f + 1) * FRAME]
        for y in range(H):
            row = b"".join(EXPAND[b] for b in fr[y * 40:(y + 1) * 40])
            o = (fy + y) * sw + fx
            sheet[o:o + W] = row
    tmp = path + ".tmp.png"
    write_png(tmp, sw, sh, sheet)
    # Number each picture with its frame number.
    draw = []
    for i, f in enumerate(order):
        fx, fy = gap + (i % cols) * (W + gap), gap + (i // cols) * (H + gap)
        draw += ["-draw", "text %d,%d '%d'" % (fx + 3, fy + 14, f)]
    subprocess.run([CONVERT, tmp, "-font", LABEL_FONT, "-fill", "#ff4040", "-pointsize", "13"] + draw + [path],
                   check=True)
    os.remove(tmp)


def show_sheets(stills_program, out):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([stills_program, tmp, "8"], check=True)
        stills = sorted(glob.glob(os.path.join(tmp, "pos_*.pgm")))
        for first, name in ((0, "show_00.png"), (1000, "show_10.png")):
            part = [p for p in stills
                    if first <= int(os.path.basename(p)[4:8]) < first + 1000]
            if not part:
                continue
            labelled = []
            for p in part:
                labelled += ["-label", os.path.basename(p)[4:8], p]
            subprocess.run([MONTAGE, "-font", LABEL_FONT, "-pointsize", "12"] + labelled +
                           ["-tile", "8x", "-geometry", "+3+3", "-background", "#606060",
                            os.path.join(out, name)], check=True)


BLURRED = [(816, 831), (916, 931), (1416, 1431), (1516, 1531)]


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    return data[-W * H:]


def stripe_figure(pixels):
    """Mean step between horizontal neighbours over mean step between vertical ones. A vertical
    blur of a regular dot pattern leaves vertical stripes: big steps across, small steps down,
    a figure well above 1; solid shapes blurred give about as much of one as of the other."""
    across = sum(abs(pixels[y * W + x + 1] - pixels[y * W + x])
                 for y in range(H) for x in range(W - 1)) / (H * (W - 1))
    down = sum(abs(pixels[(y + 1) * W + x] - pixels[y * W + x])
               for y in range(H - 1) for x in range(W)) / ((H - 1) * W)
    return across / down if down else 0.0


def blur_sheet(stills_program, before_dir, out):
    with tempfile.TemporaryDirectory() as tmp:
        runs = (("before", os.path.join(tmp, "before")), ("after", os.path.join(tmp, "after")))
        for label, d in runs:
            os.makedirs(d)
            extra = [before_dir] if label == "before" else []
            subprocess.run([stills_program, d, "1"] + extra, check=True)
        tiles = []
        for first, last in BLURRED:
            for label, d in runs:
                stills = [os.path.join(d, "pos_%04d.pgm" % p) for p in range(first, last + 1, 4)]
                figures = [stripe_figure(read_pgm(p)) for p in stills]
                print("blur %d-%d %s: stripe figure %.2f" % (first, last, label,
                                                            sum(figures) / len(figures)))
                for p in stills:
                    tiles += ["-label", "%s %s" % (os.path.basename(p)[4:8], label), p]
        subprocess.run([MONTAGE, "-font", LABEL_FONT, "-pointsize", "12"] + tiles +
                       ["-tile", "4x", "-geometry", "+3+3", "-background", "#606060",
                        os.path.join(out, "blur.png")], check=True)


def main():
    ap = argparse.ArgumentParser(description="Contact sheets of the visual assets.")
    ap.add_argument("outdir")
    ap.add_argument("assetdir", nargs="?", default="data/assets")
    ap.add_argument("--stills", help="the show-stills program, for sheets of the show's frames")
    ap.add_argument("--before", help="a folder of other clip files, for blur.png (needs --stills)")
    args = ap.parse_args()
    out, assets = args.outdir, args.assetdir
    os.makedirs(out, exist_ok=True)
    for i, (name, n) in enumerate(CLIPS):
        with open(os.path.join(assets, name), "rb") as f:
            data = f.read()
        if len(data) != n * FRAME:
            sys.exit("%s: %d bytes, expected %d" % (name, len(data), n * FRAME))
        clip_sheet(data, n, os.path.join(out, "clip%d.png" % i))
    with open(os.path.join(assets, "texts.tga"), "rb") as f:
        t = bytearray(f.read()[18:18 + 207 * 337])
    for s in range(11):  # a bar in column 0 on every other strip shows where the strips are
        if s % 2:
            for y in range(COORD[s], COORD[s + 1]):
                t[y * 207] = 128
    write_png(os.path.join(out, "texts.png"), 207, 337, t)
    subprocess.run([CONVERT, os.path.join(out, "texts.png"), "-filter", "point", "-resize", "300%",
                    os.path.join(out, "texts.png")], check=True)
    with open(os.path.join(assets, "texture.tga"), "rb") as f:
        tex = f.read()[18:18 + 65536]
    tiled = bytearray()
    for y in range(512):
        row = tex[(y % 256) * 256:(y % 256 + 1) * 256]
        tiled += row + row
    write_png(os.path.join(out, "texture.png"), 512, 512, tiled)
    if args.stills:
        show_sheets(args.stills, out)
        if args.before:
            blur_sheet(args.stills, args.before, out)
    elif args.before:
        sys.exit("--before needs --stills")


if __name__ == "__main__":
    main()
