#!/usr/bin/env bash
# Builds SDL 1.2 for 64-bit Windows from Debian's source package and prints the folder it is
# installed in (include/, lib/, bin/SDL.dll, and share/ with its licence and origin). The
# result is cached outside the source tree, keyed by the source package's version, so only the
# first build on a machine compiles SDL (several minutes); later ones find it at once.
#   sdl.sh              the cache folder is ${XDG_CACHE_HOME:-$HOME/.cache}/nitrate
#   NITRATE_CACHE=DIR sdl.sh
# Fetching the source needs a deb-src entry for Debian's archive: when apt knows no source of
# libsdl1.2, this script adds one in a file of its own, /etc/apt/sources.list.d/nitrate-src.list.
set -euo pipefail

host=x86_64-w64-mingw32
package=libsdl1.2
# Bump when the configuration below changes, so that an older cached build is not taken.
recipe=1
cache=${NITRATE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nitrate}
src_list=/etc/apt/sources.list.d/nitrate-src.list

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The newest version of the source package that apt offers, or nothing.
source_version() {
  { apt-cache showsrc --only-source "$package" 2>/dev/null || true; } |
    sed -n 's/^Version: //p' | sort -V | tail -n 1
}

version=$(source_version)
if [ -z "$version" ]; then
  if [ ! -e "$src_list" ]; then
    echo "sdl.sh: adding Debian's source archive to apt in $src_list" >&2
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    # The same keyring as the archive's binary entry, when that names one: apt refuses two
    # entries for one archive that disagree on it.
    keyring=$(sed -n 's/^Signed-By: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
    options=${keyring:+ [signed-by=$keyring]}
    echo "deb-src$options http://deb.debian.org/debian $codename main" |
      as_root tee "$src_list" >/dev/null
  fi
  as_root apt-get update >&2
  version=$(source_version)
  [ -n "$version" ] || { echo "sdl.sh: apt knows no source package $package" >&2; exit 1; }
fi

prefix=$cache/sdl-$version-$host-r$recipe
if [ -s "$prefix/bin/SDL.dll" ]; then
  echo "sdl.sh: SDL $version for Windows from the cache" >&2
  echo "$prefix"
  exit 0
fi

echo "sdl.sh: building SDL $version for Windows (several minutes, once)" >&2
mkdir -p "$cache"
work=$(mktemp -d "$cache/sdl-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source --download-only "$package=$version" >&2 &&
  dpkg-source --no-check -x ./*.dsc src >&2)
# SDL's Windows drivers only: window and OpenGL through windib/DirectDraw and WGL, sound
# through DirectSound, waveOut, disk and dummy. No CD-ROM or joystick (the show uses neither),
# no stdout/stderr redirection into files, shared library only (SDL is shipped as SDL.dll).
(cd "$work/src" &&
  ./configure --host=$host --prefix="$work/prefix" --disable-static \
    --disable-stdio-redirect --disable-cdrom --disable-joystick --disable-nasm \
    CC=$host-gcc-posix >&2 &&
  make -j "$(nproc)" >&2 &&
  make install >&2)
[ -s "$work/prefix/lib/libSDLmain.a" ] || { echo "sdl.sh: libSDLmain.a was not built" >&2; exit 1; }
$host-strip --strip-unneeded "$work/prefix/bin/SDL.dll"
mkdir -p "$work/prefix/share/sdl"
cp "$work/src/COPYING" "$work/prefix/share/sdl/COPYING.txt"
cp "$work/src/debian/copyright" "$work/prefix/share/sdl/copyright.txt"
cat >"$work/prefix/share/sdl/SOURCE.txt" <<SOURCE
SDL.dll is SDL $version as Debian packages it, built unchanged for 64-bit Windows.
Its source: Debian's source package $package, version $version
(apt-get source $package=$version, or https://sources.debian.org/src/$package/$version/).
SOURCE
mv "$work/prefix" "$prefix"
echo "$prefix"
