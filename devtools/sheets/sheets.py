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
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def source_fact(path, pattern, what):
    """The groups of the first match of pattern in the source file path (from the top of the
    repository): the show's own definitions, so that this script never restates them."""
    with open(os.path.join(ROOT, path)) as f:
        found = re.findall(pattern, f.read(), re.M)
    if not found:
        sys.exit("sheets.py: cannot find %s in %s" % (what, path))
    return found


ASSETS = "data/assets.def"
CLIPS = [(name, int(n)) for name, n in
         source_fact(ASSETS, r'^NITRATE_CLIP\(\w+, "([^"]+)", (\d+)\)', "the clips")]
PICTURES = {sym: (name, int(w), int(h)) for sym, name, w, h in
            source_fact(ASSETS, r'^NITRATE_PICTURE\((\w+), "([^"]+)", (\d+), (\d+)\)', "the pictures")}
TGA_HEADER = int(source_fact(ASSETS, r"^#define NITRATE_PICTURE_HEADER_BYTES (\d+)", "the TGA header")[0])
FRAME = int(source_fact(ASSETS, r"^#define NITRATE_CLIP_FRAME_BYTES (\d+)", "the frame size")[0])
COORD = [int(v) for v in
         source_fact("data/tables.cpp", r"coord\[\d+\] = \{([^}]*)\}", "coord")[0].split(",")]
W = int(source_fact("effects/frame.h", r"kScreenWidth = (\d+);", "the frame width")[0])
H = int(source_fact("effects/frame.h", r"kScreenHeight = (\d+);", "the frame height")[0])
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
            row = b"".join(EXPAND[b] for b in fr[y * W // 8:(y + 1) * W // 8])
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
    name, tw, th = PICTURES["texts"]
    with open(os.path.join(assets, name), "rb") as f:
        t = bytearray(f.read()[TGA_HEADER:TGA_HEADER + tw * th])
    for s in range(len(COORD) - 1):  # a bar in column 0 on every other strip shows the strips
        if s % 2:
            for y in range(COORD[s], COORD[s + 1]):
                t[y * tw] = 128
    write_png(os.path.join(out, "texts.png"), tw, th, t)
    subprocess.run([CONVERT, os.path.join(out, "texts.png"), "-filter", "point", "-resize", "300%",
                    os.path.join(out, "texts.png")], check=True)
    name, xw, xh = PICTURES["texture"]
    with open(os.path.join(assets, name), "rb") as f:
        tex = f.read()[TGA_HEADER:TGA_HEADER + xw * xh]
    tiled = bytearray()
    for y in range(2 * xh):
        row = tex[(y % xh) * xw:(y % xh + 1) * xw]
        tiled += row + row
    write_png(os.path.join(out, "texture.png"), 2 * xw, 2 * xh, tiled)
    if args.stills:
        show_sheets(args.stills, out)
        if args.before:
            blur_sheet(args.stills, args.before, out)
    elif args.before:
        sys.exit("--before needs --stills")


if __name__ == "__main__":
    main()
