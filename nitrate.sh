#!/usr/bin/env bash
# One entry point for users and CI on Debian 12:
#   ./nitrate.sh run    install what is missing, build, start the show (window: ./nitrate.sh run -w)
#   ./nitrate.sh test   install what is missing, build, run every test
#   ./nitrate.sh build  install what is missing and build only
#   ./nitrate.sh web    install what is missing, build the show for web browsers into build-web/
#                       and serve it on 127.0.0.1 (the address is printed)
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build, the show and the tests need.
PACKAGES=(
  build-essential cmake pkg-config git python3
  libsdl1.2-dev libgl-dev libgl1-mesa-dri libx11-dev
  libgtest-dev googletest libbenchmark-dev
  libpng-dev libfreetype-dev fonts-bebas-neue fonts-courier-prime fonts-dejavu-core
  xvfb xdotool x11-apps imagemagick sox aubio-tools tesseract-ocr tesseract-ocr-eng ffmpeg
  clang libclang-rt-14-dev heaptrack
  libsdl2-2.0-0  # the e2e tests also run the show on SDL 1.2 as the compatibility layer over SDL 2
)

# What the web build and its browser tests need besides: the compiler to WebAssembly, and
# the browser with its WebDriver.
WEB_PACKAGES=(emscripten chromium chromium-driver)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "${WEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "nitrate: installing ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)"
}

case "${1:-}" in
  run)
    shift
    install_missing
    build
    exec ./build/nitrate "$@"
    ;;
  test)
    # In order, stopping at the first failure: the normal build and every CTest
    # test; the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer
    # (presets asan and asan-e2e); the threaded tests under ThreadSanitizer (preset
    # tsan); each fuzz target for 60 seconds (preset fuzz, built with clang). Each
    # stage says how long it took.
    install_missing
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
    install_missing
    build
    ;;
  web)
    # build-web/ gets index.html, nitrate.js and nitrate.wasm: the whole site, for this server
    # or any static host. Emscripten's build tree is build/web. Port: free one unless given.
    install_missing
    bash tests/web/build.sh . build/web build-web
    exec python3 web/serve.py build-web "${2:-0}"
    ;;
  *)
    echo "usage: $0 run [-w] | test | build | web [PORT]" >&2
    exit 2
    ;;
esac
