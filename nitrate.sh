#!/usr/bin/env bash
# One entry point for users and CI on Debian 12:
#   ./nitrate.sh run      install what the show needs, build only the show, start it
#                         (window: ./nitrate.sh run -w)
#   ./nitrate.sh test     install everything, build everything, run every test
#   ./nitrate.sh build    install everything and build everything only
#   ./nitrate.sh package  build the .deb and the .tar.gz into build-package/
#   ./nitrate.sh video    render the whole show into build/nitrate.mp4
#   ./nitrate.sh web      build the show for web browsers into build-web/ and serve it on
#                         127.0.0.1 (the address is printed; ./nitrate.sh web PORT for a port)
#   ./nitrate.sh windows  build the show for 64-bit Windows into
#                         build-windows/nitrate-VERSION-windows-x86_64.zip
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages that building and running the show need, and nothing more.
SHOW_PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-dev libgl-dev libgl1-mesa-dri
)

# What the web build needs (the compiler to WebAssembly) and its browser tests: Chromium with its
# WebDriver; Firefox, which needs a display (Xvfb) and a sound server with a null sink
# (pulseaudio); stress-ng to load the machine beside them.
WEB_PACKAGES=(cmake python3 emscripten chromium chromium-driver
  firefox-esr xvfb pulseaudio pulseaudio-utils stress-ng)

# What the reference video needs: the capture tool (PNG; FreeType for the asset generator that
# the tools' folder configures beside it) and ffmpeg for the encode.
VIDEO_PACKAGES=("${SHOW_PACKAGES[@]}" libpng-dev libfreetype-dev ffmpeg)

# What the Windows build needs (the cross compiler; dpkg-dev unpacks SDL's source package) and
# its tests (Wine).
WINDOWS_PACKAGES=(cmake g++-mingw-w64-x86-64-posix dpkg-dev wine)

# Debian packages the tools, the tests, the packages and the video need on top.
PACKAGES=(
  "${SHOW_PACKAGES[@]}" git python3 libx11-dev
  libgtest-dev googletest libbenchmark-dev
  libpng-dev libfreetype-dev fonts-bebas-neue fonts-courier-prime fonts-dejavu-core
  xvfb xdotool x11-apps imagemagick sox aubio-tools tesseract-ocr tesseract-ocr-eng ffmpeg
  clang libclang-rt-14-dev heaptrack
  lintian desktop-file-utils
  xmp  # the renderer's speed test compares nitrate-mod with this independent module player
  libsdl2-2.0-0  # the e2e tests also run the show on SDL 1.2 as the compatibility layer over SDL 2
  "${WEB_PACKAGES[@]}"
  "${WINDOWS_PACKAGES[@]}"
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing PACKAGE...: installs those of the packages that are not installed yet.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "nitrate: installing ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

build() {
  # Everything on, also after "run" switched the tests, benchmarks and tools off.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNITRATE_TESTS=ON -DNITRATE_BENCH=ON -DNITRATE_TOOLS=ON
  cmake --build build -j "$(nproc)"
}

case "${1:-}" in
  run)
    shift
    install_missing "${SHOW_PACKAGES[@]}"
    # Tests, benchmarks and tools off: the show alone builds in well under a minute.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNITRATE_TESTS=OFF -DNITRATE_BENCH=OFF -DNITRATE_TOOLS=OFF
    cmake --build build -j "$(nproc)" --target nitrate
    exec ./build/nitrate "$@"
    ;;
  test)
    # In order, stopping at the first failure: the normal build and every CTest
    # test; the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer
    # (presets asan and asan-e2e); the threaded tests under ThreadSanitizer (preset
    # tsan); each fuzz target for 60 seconds (preset fuzz, built with clang). Each
    # stage says how long it took.
    install_missing "${PACKAGES[@]}"
    build
    started=$SECONDS
    (cd build && ctest --output-on-failure -j "$(nproc)")
    echo "nitrate: tests passed in $((SECONDS - started)) s"
    for preset in asan tsan fuzz; do
      started=$SECONDS
      cmake --preset "$preset"
      cmake --build --preset "$preset" -j "$(nproc)"
      ctest --preset "$preset"
      # The real program under Xvfb, without the leak check (see the preset).
      if [ "$preset" = asan ]; then ctest --preset asan-e2e; fi
      echo "nitrate: $preset tests passed in $((SECONDS - started)) s"
    done
    ;;
  build)
    install_missing "${PACKAGES[@]}"
    build
    ;;
  package)
    install_missing "${PACKAGES[@]}"
    tests/package/make_packages.sh build-package
    ;;
  video)
    install_missing "${VIDEO_PACKAGES[@]}"
    # Only the capture tool, in a build tree of its own (build/video): no tests, benchmarks or
    # other programs, and build/ keeps its own options.
    cmake -S . -B build/video -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNITRATE_TESTS=OFF -DNITRATE_BENCH=OFF -DNITRATE_TOOLS=ON
    cmake --build build/video -j "$(nproc)" --target nitrate-capture
    ./build/video/nitrate-capture build/nitrate.mp4 --preset upload
    ;;
  web)
    # build-web/ gets index.html, nitrate.js, nitrate.wasm, nitrate.data, still.png and
    # icon.png: the whole site, for this server or any static host. Emscripten's build tree is
    # build/web. Port: a free one unless given.
    install_missing "${WEB_PACKAGES[@]}"
    bash web/build.sh . build/web build-web
    exec python3 web/serve.py build-web "${2:-0}"
    ;;
  windows)
    # SDL 1.2 for Windows is built from Debian's source package the first time (several
    # minutes; windows/sdl.sh adds Debian's source archive to apt in a file of its own,
    # /etc/apt/sources.list.d/nitrate-src.list, when apt has none) and cached in
    # ${XDG_CACHE_HOME:-~/.cache}/nitrate. The cross-build tree is build/windows.
    install_missing "${WINDOWS_PACKAGES[@]}"
    bash windows/build.sh . build/windows build-windows
    ;;
  *)
    echo "usage: $0 run [-w] | test | build | package | video | web [PORT] | windows" >&2
    exit 2
    ;;
esac
