#!/usr/bin/env python3
"""same_bytes.py FIRST SECOND: exit 0 when the two release files (zip, .deb, .tar.gz) are
byte-identical; otherwise say where they first differ, going down into the archives: the
member of the zip, of the .deb's ar archive, of a gzip or xz stream and of a tar archive, its
header fields or the offset in its bytes. No tool of its own beyond Python's library, so that
the tests need nothing more installed."""
import gzip
import io
import lzma
import sys
import tarfile
import zipfile


def first_offset(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def ar_members(data):
    """The members of an ar archive (a .deb): (name, header bytes, contents)."""
    members, at = [], 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name = header[:16].decode("ascii", "replace").strip().rstrip("/")
        size = int(header[48:58].decode("ascii").strip() or 0)
        members.append((name, header, data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def tar_members(data):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
        out = []
        for m in tar.getmembers():
            fields = (m.type, m.mode, m.uid, m.gid, m.uname, m.gname, m.mtime, m.linkname)
            body = tar.extractfile(m).read() if m.isfile() else b""
            out.append((m.name, fields, body))
        return out


def zip_members(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return [(i.filename, (i.date_time, i.external_attr, i.create_system, i.extra,
                              i.compress_type), z.read(i)) for i in z.infolist()]


def compare_members(where, kind, a, b):
    names_a, names_b = [m[0] for m in a], [m[0] for m in b]
    if names_a != names_b:
        i = first_offset(names_a, names_b)
        at_a = names_a[i] if i < len(names_a) else "(end)"
        at_b = names_b[i] if i < len(names_b) else "(end)"
        return f"{where}: the {kind}'s members differ from the {i + 1}st on: {at_a} / {at_b}"
    for (name, head_a, body_a), (_, head_b, body_b) in zip(a, b):
        if head_a != head_b:
            return f"{where}/{name}: the {kind} header differs: {head_a!r} / {head_b!r}"
        why = compare(f"{where}/{name}", body_a, body_b)
        if why:
            return why
    return None


def compare(where, a, b):
    """None when A and B are the same bytes, else where they first differ."""
    if a == b:
        return None
    try:
        if a[:4] == b"PK\x03\x04":
            return compare_members(where, "zip", zip_members(a), zip_members(b)) or \
                f"{where}: the zip's layout differs at offset {first_offset(a, b)}"
        if a[:8] == b"!<arch>\n":
            return compare_members(where, "ar", ar_members(a), ar_members(b))
        if a[:2] == b"\x1f\x8b":
            if a[:10] != b[:10]:
                return f"{where}: the gzip header (name, time) differs at offset {first_offset(a, b)}"
            return compare(f"{where}(unpacked)", gzip.decompress(a), gzip.decompress(b)) or \
                f"{where}: the compressed bytes differ at offset {first_offset(a, b)}"
        if a[:6] == b"\xfd7zXZ\x00":
            return compare(f"{where}(unpacked)", lzma.decompress(a), lzma.decompress(b)) or \
                f"{where}: the compressed bytes differ at offset {first_offset(a, b)}"
        if len(a) > 262 and a[257:262] == b"ustar":
            return compare_members(where, "tar", tar_members(a), tar_members(b)) or \
                f"{where}: the tar's layout differs at offset {first_offset(a, b)}"
    except (OSError, EOFError, ValueError, zipfile.BadZipFile, tarfile.TarError, lzma.LZMAError):
        pass  # not what its first bytes claim: compare the bytes
    return f"{where}: differs at offset {first_offset(a, b)} ({len(a)} and {len(b)} bytes)"


def main():
    first, second = sys.argv[1], sys.argv[2]
    with open(first, "rb") as f:
        a = f.read()
    with open(second, "rb") as f:
        b = f.read()
    why = compare(first.rsplit("/", 1)[-1], a, b)
    if why:
        print(f"not the same bytes: {why}")
        return 1
    print(f"{first.rsplit('/', 1)[-1]}: the same {len(a)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
