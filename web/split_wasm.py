#!/usr/bin/env python3
"""Moves the program's initial memory out of its WebAssembly: split_wasm.py WASM DATA.

The program's WebAssembly carries about 2.7 MB of initial memory (the embedded clips, the
music, the pictures, the tables) beside some 60 kB of code, and a browser takes most of its
compile time over those bytes (90 ms in Chromium, 200 ms in Firefox, against 10 ms for the code
alone). WASM is rewritten without its data section, and DATA gets, gzip-compressed, the memory
the segments write as runs: "NTRDATA2", the number of runs (32 bits, little-endian), then for
each run two LEB128 numbers, the zeros from the end of the previous run (from address 0 for the
first) to its start and its length, then the runs' bytes back to back. Segments up to RUN_GAP
bytes apart are one run, the zeros between them written as memory starts; wider gaps are not
stored. The zeros between the program's segments are 2.7 MB of the 5.5 MB the section spans,
but in some 95,000 gaps, most of them short: a run for each cost the page more time to read
and write than unpacking the zeros does (95,000 runs: 120-300 ms, against 20-100 ms saved), so
the short gaps stay, and the 1,024 runs leave out 1.2 MB. The page fetches DATA alongside WASM,
unpacks it as it arrives and writes each run into the instance's memory before any of the
program's code runs, as instantiating the whole module would have done. Packed here rather than
by the host, DATA is 0.86 MB on any host, and byte-identical from one build to the next.

Only a module whose segments are all active, at constant addresses of the one memory, can be
split so; anything else is refused, and WASM is then left as it is. Both files are written under
temporary names and renamed into place.
"""
import gzip
import os
import sys

MAGIC = b'NTRDATA2'
RUN_GAP = 64  # zeros kept inside a run rather than starting a new one
DATA_SECTION, DATA_COUNT_SECTION = 11, 12
I32_CONST, END = 0x41, 0x0b


class Refused(Exception):
    pass


def leb128(data, at, signed=False):
    """The LEB128 number at `at`, and where the next field starts."""
    value = shift = 0
    while True:
        if at >= len(data):
            raise Refused('a number runs past the end')
        byte = data[at]
        at += 1
        value |= (byte & 0x7f) << shift
        shift += 7
        if byte < 0x80:
            break
    if signed and byte & 0x40:
        value -= 1 << shift
    return value, at


def to_leb128(value):
    out = bytearray()
    while True:
        byte, value = value & 0x7f, value >> 7
        if not value:
            return out + bytes([byte])
        out.append(byte | 0x80)


def sections(module):
    """(id, start of the section, start of its body, end) for each section."""
    if module[:8] != b'\0asm\1\0\0\0':
        raise Refused('not a WebAssembly module (version 1)')
    at = 8
    while at < len(module):
        start = at
        kind = module[at]
        size, body = leb128(module, at + 1)
        end = body + size
        if end > len(module):
            raise Refused('a section runs past the end')
        yield kind, start, body, end
        at = end


def segments(module, body, end):
    """(address, bytes) of each data segment in the data section's body."""
    count, at = leb128(module, body)
    for _ in range(count):
        flags, at = leb128(module, at)
        if flags != 0:
            raise Refused('a data segment is passive or names a memory')
        if module[at] != I32_CONST:
            raise Refused('a data segment\'s address is not a constant')
        address, at = leb128(module, at + 1, signed=True)
        if module[at] != END or address < 0:
            raise Refused('a data segment\'s address is not a plain constant')
        size, at = leb128(module, at + 1)
        if at + size > end:
            raise Refused('a data segment runs past its section')
        yield address, module[at:at + size]
        at += size
    if at != end:
        raise Refused('the data section has bytes after its last segment')


def split(module):
    """The module without its data section, and the memory image for DATA."""
    found = [s for s in sections(module)]
    if any(kind == DATA_COUNT_SECTION for kind, _, _, _ in found):
        raise Refused('the module counts its data segments (bulk memory)')
    data = [s for s in found if s[0] == DATA_SECTION]
    if len(data) != 1:
        raise Refused('the module has %d data sections, not one' % len(data))
    _, start, body, end = data[0]
    parts = sorted(segments(module, body, end))
    if not parts:
        raise Refused('the data section is empty')
    for (address, part), (following, _) in zip(parts, parts[1:]):
        if address + len(part) > following:
            raise Refused('two data segments overlap')
    runs = []  # [address, bytearray], more than RUN_GAP zeros apart
    for address, part in parts:
        if runs and address - (runs[-1][0] + len(runs[-1][1])) <= RUN_GAP:
            last = runs[-1][1]
            last += bytes(address - (runs[-1][0] + len(last))) + part
        else:
            runs.append([address, bytearray(part)])
    table, written = bytearray(), 0
    for address, content in runs:
        table += to_leb128(address - written) + to_leb128(len(content))
        written = address + len(content)
    image = MAGIC + len(runs).to_bytes(4, 'little') + table + b''.join(c for _, c in runs)
    return module[:start] + module[end:], gzip.compress(image, 9, mtime=0)


def write(path, content):
    temporary = '%s.split-%d' % (path, os.getpid())
    with open(temporary, 'wb') as f:
        f.write(content)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 3:
        print('usage: split_wasm.py WASM DATA', file=sys.stderr)
        return 2
    wasm_path, data_path = sys.argv[1:]
    try:
        with open(wasm_path, 'rb') as f:
            code, data = split(f.read())
    except (OSError, Refused) as e:
        print('split_wasm.py: %s: %s' % (wasm_path, e), file=sys.stderr)
        return 1
    write(data_path, data)
    write(wasm_path, code)
    return 0


if __name__ == '__main__':
    sys.exit(main())
