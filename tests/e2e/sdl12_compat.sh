# The e2e scripts again on SDL 1.2 as current distributions ship it: the compatibility layer
# over SDL 2 (Debian's libsdl1.2-compat). It conflicts with the classic library, so it is not
# installed: the package is downloaded once and unpacked into a folder of the build, and the
# programs load it from there through LD_LIBRARY_PATH. SDL 2 itself (libsdl2-2.0-0) must be
# installed.
#
#   sdl12_compat.sh fetch DIR          download and unpack the layer into DIR (once)
#   sdl12_compat.sh run DIR SCRIPT...  run an e2e script with every SDL 1.2 program on the layer
set -euo pipefail

lib_dir() { echo "$1/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/sdl12-compat"; }

case "${1:-}" in
fetch)
    dir=$2
    [ -e "$(lib_dir "$dir")/libSDL-1.2.so.0" ] && exit 0
    dpkg-query -W -f='${Status}' libsdl2-2.0-0 2>/dev/null | grep -q 'install ok installed' ||
        { echo "FAIL: libsdl2-2.0-0 is not installed" >&2; exit 1; }
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    (cd "$scratch" && apt-get download libsdl1.2-compat >/dev/null 2>&1) ||
        { echo "FAIL: apt-get download libsdl1.2-compat failed" >&2; exit 1; }
    mkdir -p "$dir"
    dpkg-deb -x "$scratch"/libsdl1.2-compat_*.deb "$dir"
    [ -e "$(lib_dir "$dir")/libSDL-1.2.so.0" ] ||
        { echo "FAIL: no libSDL-1.2.so.0 in the unpacked package" >&2; exit 1; }
    echo "unpacked $(basename "$scratch"/libsdl1.2-compat_*.deb)"
    ;;
run)
    lib=$(lib_dir "$2")
    shift 2
    export LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    # The show must really load the layer, not the classic library.
    loaded=$(ldd "$NITRATE" | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
    [ "$(readlink -f "$loaded")" = "$(readlink -f "$lib/libSDL-1.2.so.0")" ] ||
        { echo "FAIL: the show loads '$loaded', not the compatibility layer" >&2; exit 1; }
    echo "SDL 1.2 from the compatibility layer: $(readlink -f "$loaded" | xargs basename)"
    exec bash "$@"
    ;;
*)
    echo "usage: $0 fetch DIR | run DIR SCRIPT [ARGS...]" >&2
    exit 2
    ;;
esac
