#!/usr/bin/env bash
# make_packages.sh BUILD_DIR: a release build of the show and its tools with Debian's hardening
# flags in BUILD_DIR, then the .deb and the .tar.gz made by CPack there. Prints their names.
set -euo pipefail
out=${1:?usage: make_packages.sh BUILD_DIR}
cd "$(dirname "$0")/../.."
mkdir -p "$out"
out=$(cd "$out" && pwd)

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNITRATE_TESTS=OFF -DNITRATE_BENCH=OFF -DNITRATE_TOOLS=ON \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    >"$out/configure.log"
cmake --build "$out" -j "$(nproc)" --target nitrate nitrate-mod nitrate-capture nitrate_docs \
    >"$out/build.log"
rm -f "$out"/*.deb "$out"/*.tar.gz
(cd "$out" && cpack >"$out/cpack.log")

# CPack writes the folder's files but no entry for the folder itself: packed again from an
# unpacked copy, the archive starts with its folder (owner root, names sorted).
tgz=$(ls "$out"/*.tar.gz)
scratch=$(mktemp -d "$out/archive.XXXXXX")
tar -xzf "$tgz" -C "$scratch"
(cd "$scratch" && tar --sort=name --owner=0 --group=0 --numeric-owner -cf - "$(basename "$tgz" .tar.gz)") |
    gzip -9 -n >"$tgz.new"
mv "$tgz.new" "$tgz"
rm -rf "$scratch"
ls "$out"/*.deb "$out"/*.tar.gz
