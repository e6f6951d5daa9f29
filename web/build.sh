#!/usr/bin/env bash
# Builds the show for the web: build.sh SOURCE TREE SITE. TREE is emscripten's build tree;
# SITE then holds index.html, nitrate.js, nitrate.wasm and nitrate.data, the preview picture
# still.png and the icon icon.png: the whole site and nothing else.
set -euo pipefail
source_dir=$1
tree=$2
out=$3
# Debian's emcc runs on the system's Node, which finds emscripten's modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# The native build's compiler launchers do not apply to emscripten's compilers.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
emcmake cmake -S "$source_dir" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DNITRATE_TESTS=OFF \
  -DNITRATE_BENCH=OFF -DNITRATE_TOOLS=OFF >/dev/null
cmake --build "$tree" -j "$(nproc)"
mkdir -p "$out"
for f in index.html nitrate.js nitrate.wasm nitrate.data still.png icon.png; do
  [ -s "$tree/$f" ] || { echo "web build: $tree/$f is missing" >&2; exit 1; }
  cp "$tree/$f" "$out/$f"
done
