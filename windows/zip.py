#!/usr/bin/env python3
"""zip.py FOLDER ZIP EPOCH: packs FOLDER (its name the zip's one top folder) into ZIP so that
the same files give the same bytes, whoever builds them where: the folder's entry first, then
the files with their names sorted, every entry dated EPOCH (seconds since 1970, UTC: the
commit's date), marked as made on Windows with no attributes but read-only off, and no extra
fields (no owner, no local time zone). Programs and text alike are deflated at level 9."""
import os
import sys
import time
import zipfile


def entry(name, when, directory=False):
    info = zipfile.ZipInfo(name, date_time=when)
    info.create_system = 0  # MS-DOS attributes: no owner or Unix mode to differ
    info.external_attr = 0x10 if directory else 0x20  # a folder / an archive file
    info.compress_type = zipfile.ZIP_STORED if directory else zipfile.ZIP_DEFLATED
    return info


def main():
    folder, out, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # A zip's dates are two-second local times from 1980 on; UTC keeps them the same anywhere.
    when = time.gmtime(max(epoch, 315532800))[:6]
    top = os.path.basename(os.path.normpath(folder))
    names = []
    for here, dirs, files in os.walk(folder):
        dirs.sort()
        for f in files:
            path = os.path.join(here, f)
            names.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    names.sort()
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        z.writestr(entry(top + "/", when, directory=True), b"")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            z.writestr(entry(top + "/" + name, when), data, compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
