#!/usr/bin/env python3
"""web/split_wasm.py on small hand-made modules: the memory it moves out is the memory the
module's segments would have written, the module keeps everything else, and a module whose
segments it cannot move whole is refused."""
import gzip
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
import split_wasm  # noqa: E402

HEADER = b'\0asm\1\0\0\0'
MEMORY = b'\x05\x03\x01\x00\x01'  # one memory of one page
CUSTOM = b'\x00\x05\x04name'      # a custom section, to be kept as it is


def section(kind, body):
    assert len(body) < 128
    return bytes([kind, len(body)]) + body


def signed_leb128(value):
    out = bytearray()
    while True:
        byte, value = value & 0x7f, value >> 7
        if value == 0 and not byte & 0x40:
            return bytes(out + bytes([byte]))
        out.append(byte | 0x80)


def active(address, content):
    assert len(content) < 128
    return (b'\x00\x41' + signed_leb128(address) + b'\x0b' + bytes([len(content)]) +
            content)


def data(*segments):
    return section(11, bytes([len(segments)]) + b''.join(segments))


def runs(image):
    """(address, bytes) of each run of a memory image, read as the page reads it."""
    count = int.from_bytes(image[8:12], 'little')
    at, end, places = 12, 0, []
    for _ in range(count):
        gap, at = split_wasm.leb128(image, at)
        size, at = split_wasm.leb128(image, at)
        places.append((end + gap, size))
        end += gap + size
    found = []
    for address, size in places:
        found.append((address, image[at:at + size]))
        at += size
    assert at == len(image), 'the runs\' bytes do not fill the image'
    return found


def memory_of(image, size=64):
    memory = bytearray(size)
    for address, content in runs(image):
        memory[address:address + len(content)] = content
    return memory


class Split(unittest.TestCase):
    def test_the_memory_moves_out_whole(self):
        module = HEADER + MEMORY + data(active(40, b'late'), active(8, b'early')) + CUSTOM
        code, packed = split_wasm.split(module)
        self.assertEqual(code, HEADER + MEMORY + CUSTOM)
        image = gzip.decompress(packed)
        self.assertEqual(image[:8], b'NTRDATA2')
        want = bytearray(64)
        want[8:13] = b'early'
        want[40:44] = b'late'
        self.assertEqual(memory_of(image), want)

    def test_wide_gaps_are_left_out_and_narrow_ones_kept(self):
        # RUN_GAP zeros between two segments stay in one run; one more starts another.
        gap = split_wasm.RUN_GAP
        second, third = 2 + gap, 4 + 2 * gap + 1
        module = HEADER + MEMORY + data(active(0, b'ab'), active(second, b'cd'),
                                        active(third, b'ef'), active(300, b'g'))
        image = gzip.decompress(split_wasm.split(module)[1])
        self.assertEqual(runs(image), [(0, b'ab' + bytes(gap) + b'cd'), (third, b'ef'),
                                       (300, b'g')])
        want = bytearray(512)
        want[0:2], want[second:second + 2], want[third:third + 2] = b'ab', b'cd', b'ef'
        want[300] = ord('g')
        self.assertEqual(memory_of(image, 512), want)

    def test_the_same_module_gives_the_same_bytes(self):
        module = HEADER + MEMORY + data(active(0, b'x' * 50))
        self.assertEqual(split_wasm.split(module), split_wasm.split(module))

    def test_what_cannot_move_whole_is_refused(self):
        passive = b'\x01\x03abc'
        global_address = b'\x00\x23\x00\x0b\x03abc'  # global.get 0
        cases = [
            ('no data section', HEADER + MEMORY),
            ('two data sections', HEADER + data(active(0, b'a')) + data(active(8, b'b'))),
            ('a passive segment', HEADER + data(passive)),
            ('a counted data section', HEADER + section(12, b'\x01') + data(active(0, b'a'))),
            ('an address from a global', HEADER + data(global_address)),
            ('overlapping segments', HEADER + data(active(0, b'abcd'), active(2, b'xy'))),
            ('a segment past its section', HEADER + section(11, b'\x01\x00\x41\x00\x0b\x09ab')),
            ('not a module', b'\0asm\2\0\0\0'),
        ]
        for what, module in cases:
            with self.subTest(what):
                with self.assertRaises(split_wasm.Refused):
                    split_wasm.split(module)


if __name__ == '__main__':
    unittest.main()
