#!/usr/bin/env python3
"""window_icon.py PROPERTY_FILE ICON.png: the window's _NET_WM_ICON, as
`xprop -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON` prints it (numbers: width, height, then that
many ARGB pixels, for each picture), holds a picture of the PNG's size whose every pixel is the
PNG's grey (within 2 levels of rounding), opaque. Exit 0 when it does; otherwise it says which
sizes the window has, or the first pixel that differs. The PNG is the icon generator's: 8-bit
grey, not interlaced."""
import re
import struct
import sys
import zlib


def read_grey_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 0, 0), f"{path}: not 8-bit grey"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, rows, prev = zlib.decompress(idat), [], bytearray(width)
    for y in range(height):
        kind, line = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    text = open(sys.argv[1]).read()
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[-1])]
    width, height, rows = read_grey_png(sys.argv[2])
    sizes, at = [], 0
    while at + 2 <= len(numbers):
        w, h = numbers[at], numbers[at + 1]
        pixels = numbers[at + 2:at + 2 + w * h]
        sizes.append(f"{w}x{h}")
        if (w, h) == (width, height) and len(pixels) == w * h:
            for i, argb in enumerate(pixels):
                x, y = i % w, i // w
                a, r, g, b = argb >> 24, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255
                want = rows[y][x]
                if a != 255 or max(abs(r - want), abs(g - want), abs(b - want)) > 2:
                    print(f"the {w}x{h} icon differs at ({x}, {y}): ARGB {a} {r} {g} {b}, "
                          f"the icon's grey {want}")
                    return 1
            print(f"the window's {w}x{h} icon is the icon's picture (sizes: {' '.join(sizes)})")
            return 0
        at += 2 + w * h
    print(f"the window has no {width}x{height} icon (sizes: {' '.join(sizes) or 'none'})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
