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

# The same bytes from the same commit in any folder: paths compiled relative to the sources and
# to the build folder, every date in the packages the commit's (CPack and tar take
# SOURCE_DATE_EPOCH), gzip with no name or time.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)}
# A compiler cache may stay, but not its rewriting of paths relative to the build folder
# (CCACHE_BASEDIR): the compiler could then no longer map them, and the folder's place would end
# up in the debug information and the build id.
unset CCACHE_BASEDIR
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNITRATE_RELATIVE_PATHS=ON \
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
(cd "$scratch" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --mode=go-w -cf - "$(basename "$tgz" .tar.gz)") |
    gzip -9 -n >"$tgz.new"
mv "$tgz.new" "$tgz"
rm -rf "$scratch"
ls "$out"/*.deb "$out"/*.tar.gz
