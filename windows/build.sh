#!/usr/bin/env bash
# Builds the show for 64-bit Windows: build.sh SOURCE TREE OUT. SDL 1.2 for Windows comes from
# windows/sdl.sh (built from Debian's source package once, then cached); TREE is the
# cross-build tree; OUT then holds nitrate-VERSION-windows-x86_64.zip and nothing else of
# this build. Needs g++-mingw-w64-x86-64-posix and dpkg-dev (./nitrate.sh windows installs
# them).
set -euo pipefail
source_dir=$(cd "$1" && pwd)
tree=$2
out=$3
sdl=$(bash "$source_dir/windows/sdl.sh")
# The native build's compiler launchers do not apply to the cross compilers.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
cmake -S "$source_dir" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$source_dir/windows/toolchain.cmake" \
  -DNITRATE_SDL_PREFIX="$sdl" -DCMAKE_BUILD_TYPE=Release -DNITRATE_TESTS=OFF \
  -DNITRATE_BENCH=OFF -DNITRATE_TOOLS=ON -DNITRATE_RELATIVE_PATHS=ON >/dev/null
cmake --build "$tree" -j "$(nproc)"
zip=$(find "$tree" -maxdepth 1 -name 'nitrate-*-windows-x86_64.zip' | head -n 1)
[ -s "$zip" ] || { echo "windows build: no zip in $tree" >&2; exit 1; }
mkdir -p "$out"
cp "$zip" "$out/"
echo "windows build: $out/$(basename "$zip")"
