# Makes the Wine prefix the Windows tests share (WINEPREFIX, a folder of the build tree): Wine's
# first start writes about 700 MB there and takes half a minute or more; later runs find it.
# It is made on a private X server, with Wine's Mono and Gecko installers turned off.
source "$(dirname "$0")/../e2e/lib.sh"

[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$WINEPREFIX/system.reg" ]; then
    echo "Wine prefix already made: $WINEPREFIX"
    exit 0
fi
start_xvfb 1280x800
started=$(now_ns)
# Made under another name and renamed once complete: a test never sees half a prefix.
partial="$WINEPREFIX.partial"
rm -rf "$partial"
WINEPREFIX=$partial wineboot --init >"$WORK/wineboot.log" 2>&1 || {
    cat "$WORK/wineboot.log" >&2
    fail "wineboot failed"
}
WINEPREFIX=$partial wineserver -w
[ -f "$partial/system.reg" ] || fail "wineboot made no system.reg"
mv "$partial" "$WINEPREFIX"
echo "figure wine_prefix_s $(((($(now_ns) - started) / 1000000 + 500) / 1000)) ($(du -sm "$WINEPREFIX" | cut -f1) MB)"
