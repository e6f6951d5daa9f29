# The release zip: one folder holding exactly the files its readme lists, text with Windows
# line ends; the show a windows program with the icon, version information and DPI-aware
# manifest, nitratew.exe the same program, nitrate-mod.exe a console program; no DLL but the
# system's and SDL.dll. Unpacked into a folder with spaces, the show runs from there; when it
# cannot start, its message goes to standard error when that leads somewhere, and otherwise
# into a message box that the user closes.
source "$(dirname "$0")/lib.sh"

[ -d "${NITRATE_ICONS:-}" ] || fail "NITRATE_ICONS (packaging/icons) is not set"
unpack_zip
folder=$(basename "$APP")
[[ "$folder" =~ ^nitrate-[0-9]+\.[0-9]+\.[0-9]+-windows-x86_64$ ]] || fail "folder $folder"
[ "$(basename "$NITRATE_ZIP" .zip)" = "$folder" ] || fail "the zip's name and its folder differ"

# The readme's file list (from "Files" to the next heading) against the zip's entries.
listed=$(tr -d '\r' <"$APP/README.txt" | awk '/^Files$/ { on = 1; next } on && /^[A-Z][a-z]+$/ { on = 0 }
    on && NF && $1 !~ /^-+$/ { print $1 }' | sort)
held=$(cmake -E tar tf "$NITRATE_ZIP" | sed -n "s|^$folder/||p" | grep -v '^$' | sort)
[ -n "$listed" ] && [ "$listed" = "$held" ] ||
    fail "the zip holds: $(echo $held); the readme lists: $(echo $listed)"
echo "zip holds what the readme lists: $(echo $held)"
for f in README.txt LICENSE.txt SDL-LICENSE.txt SDL-SOURCE.txt; do
    lines=$(wc -l <"$APP/$f")
    crlf=$(grep -c $'\r$' "$APP/$f" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$f: $crlf of $lines lines end in CR LF"
done

cmp -s "$APP/nitrate.exe" "$APP/nitratew.exe" || fail "nitratew.exe is not the same program"
objdump=x86_64-w64-mingw32-objdump
subsystem() { "$objdump" -p "$1" | awk '$1 == "Subsystem" { print $2 }'; }
[ "$(subsystem "$APP/nitrate.exe")" = 00000002 ] || fail "nitrate.exe is not a windows program"
[ "$(subsystem "$APP/nitrate-mod.exe")" = 00000003 ] || fail "nitrate-mod.exe is not a console program"
for exe in nitrate.exe nitrate-mod.exe SDL.dll; do
    dlls=$("$objdump" -p "$APP/$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
    for dll in $dlls; do
        case "$dll" in
        sdl.dll | kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | msvcrt.dll | opengl32.dll | \
            winmm.dll | shell32.dll | ole32.dll | oleaut32.dll | imm32.dll | version.dll) ;;
        *) fail "$exe needs $dll, which Windows does not have" ;;
        esac
    done
    echo "$exe imports: $(echo $dlls)"
done
# Resources: the manifest as text, the version strings as UTF-16, the icon's pictures.
grep -aq '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' \
    "$APP/nitrate.exe" || fail "nitrate.exe has no DPI-aware manifest"
strings -el "$APP/nitrate.exe" | grep -qx 'nitrate, a realtime audiovisual demo' ||
    fail "nitrate.exe has no version information"
strings -el "$APP/nitrate-mod.exe" | grep -qx 'nitrate-mod, module info and render' ||
    fail "nitrate-mod.exe has no version information"
# Every picture of the icon file (its directory: 16 bytes an entry after 6, size and offset at
# 8 and 12) is in the program as it is in the file.
python3 - "$APP/nitrate.exe" "$NITRATE_ICONS/nitrate.ico" <<'PY' || fail "nitrate.exe lacks the icon's pictures"
import struct, sys
exe, ico = (open(p, 'rb').read() for p in sys.argv[1:])
count = struct.unpack_from('<H', ico, 4)[0]
images = [struct.unpack_from('<II', ico, 6 + 16 * i + 8) for i in range(count)]
sys.exit(not (count == 5 and all(ico[o:o + n] in exe for n, o in images)))
PY

# Runs from the folder with spaces, started there as a double-click does.
start_xvfb 1280x800
start_show spaces bash -c 'cd "$1" && exec wine ./nitratew.exe' - "$APP"
find_window
wait_frames 5
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "from $APP: exit status $SHOW_STATUS: $(cat "$SHOW.err")"
echo "runs from '$APP'"

# Cannot start (no video driver): the message on standard error, status 1, no window.
status=0
SDL_VIDEODRIVER=nonexistent wine "$APP/nitrate.exe" >"$WORK/fail.out" 2>"$WORK/fail.err" || status=$?
[ "$status" = 1 ] || fail "no video driver: status $status"
grep -q '^nitrate: ' "$WORK/fail.err" || fail "no video driver: no message on standard error: $(cat "$WORK/fail.err")"
echo "standard error: $(grep "^nitrate: " "$WORK/fail.err" | tr -d "\r")"

# Started as a double-click starts it (through the shell, with no standard error): the message
# in a message box captioned nitrate, which holds the program until the user closes it; then
# status 1. Wine's msgbox channel shows the box's text.
start_show box env SDL_VIDEODRIVER=nonexistent WINEDEBUG=-all,+msgbox \
    wine start /wait /unix "$APP/nitrate.exe"
find_window
window_size
echo "message box ${WIN_W}x${WIN_H}"
for _ in $(seq 100); do
    grep -q 'MSGBOX_OnInit L"cannot open the display: ' "$SHOW.err" && break
    sleep 0.1
done
grep -q 'MSGBOX_OnInit L"cannot open the display: ' "$SHOW.err" ||
    fail "the message box does not say why: $(cat "$SHOW.err")"
show_alive || fail "the program ended before its message box was closed"
send_key Return
wait_show
[ "$SHOW_STATUS" = 1 ] || fail "after the message box: status $SHOW_STATUS"
grep -q '^nitrate: ' "$SHOW.err" && fail "the message also went to standard error"
echo "message box: $(sed -n 's/.*MSGBOX_OnInit //p' "$SHOW.err")"
echo "PASS"
