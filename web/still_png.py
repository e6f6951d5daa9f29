#!/usr/bin/env python3
"""The page's preview picture: still_png.py CLIP PNG.

CLIP is the countdown clip (data/assets/clip0_countdown.raw: frames of 320x200 pixels, one bit
each, the lowest bit first); PNG gets its first frame, lit pixels white, as the page shows it
before the start, at twice its size (640x400, the least size link previews take), as a one-bit
greyscale PNG of a few kilobytes. The same clip gives the same bytes. Written under a temporary
name and renamed into place.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT, SCALE = 320, 200, 2
FRAME_BYTES = WIDTH * HEIGHT // 8


def png(frame):
    """The frame as a one-bit greyscale PNG, each pixel SCALE x SCALE."""
    lines = bytearray()
    for y in range(HEIGHT):
        line = frame[y * WIDTH // 8:(y + 1) * WIDTH // 8]
        lit = [(line[x // 8] >> (x % 8)) & 1 for x in range(WIDTH) for _ in range(SCALE)]
        packed = bytes(sum(bit << (7 - k) for k, bit in enumerate(lit[i:i + 8]))
                       for i in range(0, len(lit), 8))
        lines += (b'\0' + packed) * SCALE

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    header = struct.pack('>IIBBBBB', WIDTH * SCALE, HEIGHT * SCALE, 1, 0, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(lines), 9)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 3:
        print('usage: still_png.py CLIP PNG', file=sys.stderr)
        return 2
    clip, out = sys.argv[1:]
    try:
        with open(clip, 'rb') as f:
            frame = f.read(FRAME_BYTES)
        if len(frame) != FRAME_BYTES:
            raise OSError('shorter than one frame')
        temporary = '%s.still-%d' % (out, os.getpid())
        with open(temporary, 'wb') as f:
            f.write(png(frame))
        os.replace(temporary, out)
    except OSError as e:
        print('still_png.py: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
