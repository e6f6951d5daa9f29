# The e2e scripts again on SDL 1.2 as current distributions ship it: the compatibility layer
# over SDL 2 (Debian's libsdl1.2-compat). It conflicts with the classic library, so it is not
# installed: sdl12_compat_dir (lib.sh) downloads the package once and unpacks it into a folder
# of the build, and the programs load it from there through LD_LIBRARY_PATH. SDL 2 itself
# (libsdl2-2.0-0) must be installed.
#
#   sdl12_compat.sh fetch DIR          download and unpack the layer into DIR (once)
#   sdl12_compat.sh run DIR SCRIPT...  run an e2e script with every SDL 1.2 program on the layer
set -euo pipefail
source "$(dirname "$0")/lib.sh"

case "${1:-}" in
fetch)
    echo "SDL 1.2 compatibility layer in $(SDL12_COMPAT_ROOT=$2 sdl12_compat_dir)"
    ;;
run)
    lib=$(SDL12_COMPAT_ROOT=$2 sdl12_compat_dir)
    shift 2
    export LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    # The show must really load the layer, not the classic library.
    loaded=$(ldd "$NITRATE" | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
    [ "$(readlink -f "$loaded")" = "$(readlink -f "$lib/libSDL-1.2.so.0")" ] ||
        fail "the show loads '$loaded', not the compatibility layer"
    echo "SDL 1.2 from the compatibility layer: $(readlink -f "$loaded" | xargs basename)"
    # The script makes its own work folder and cleanup; this one's goes before it replaces us.
    trap - EXIT
    rm -rf "$WORK"
    exec bash "$@"
    ;;
*)
    echo "usage: $0 fetch DIR | run DIR SCRIPT [ARGS...]" >&2
    exit 2
    ;;
esac
