# The release zip: one folder holding exactly the files its readme lists, text with Windows
# line ends, the screenshot a PNG; the show a windows program with the icon (16 to 256 pixels),
# version information and a DPI-aware, UTF-8 manifest, nitratew.exe a small windows program
# that starts it, nitrate-mod.exe a console program; no DLL but the system's and SDL.dll.
# Unpacked into a folder with spaces, the show runs from there through nitratew.exe; when it
# cannot start, its message goes to standard error when that leads somewhere (through
# nitratew.exe too, which passes on the status), and otherwise into a message box that the
# user closes. The help (--help, /?) goes to standard output, or into a message box, and never
# starts the show.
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
for f in README.txt INFO.txt LICENSE.txt SDL-LICENSE.txt SDL-SOURCE.txt; do
    lines=$(wc -l <"$APP/$f")
    crlf=$(grep -c $'\r$' "$APP/$f" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$f: $crlf of $lines lines end in CR LF"
done

grep -q '^@VERSION@' "$APP/INFO.txt" "$APP/README.txt" && fail "a text file kept @VERSION@"
[ "$(head -c 8 "$APP/screenshot.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "screenshot.png is not a PNG"
# The launcher is a small program of its own, not a second copy of the show.
launcher_size=$(stat -c %s "$APP/nitratew.exe")
[ "$launcher_size" -lt $(($(stat -c %s "$APP/nitrate.exe") / 10)) ] ||
    fail "nitratew.exe has $launcher_size bytes: not a small launcher"
echo "nitratew.exe: $launcher_size bytes, nitrate.exe: $(stat -c %s "$APP/nitrate.exe")"
objdump=x86_64-w64-mingw32-objdump
subsystem() { "$objdump" -p "$1" | awk '$1 == "Subsystem" { print $2 }'; }
[ "$(subsystem "$APP/nitrate.exe")" = 00000002 ] || fail "nitrate.exe is not a windows program"
[ "$(subsystem "$APP/nitratew.exe")" = 00000002 ] || fail "nitratew.exe is not a windows program"
[ "$(subsystem "$APP/nitrate-mod.exe")" = 00000003 ] || fail "nitrate-mod.exe is not a console program"
for exe in nitrate.exe nitratew.exe nitrate-mod.exe SDL.dll; do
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
for exe in nitrate.exe nitrate-mod.exe; do
    grep -aq '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
        "$APP/$exe" || fail "$exe does not ask for UTF-8 as its code page"
done
strings -el "$APP/nitrate.exe" | grep -qx 'nitrate, a realtime audiovisual demo' ||
    fail "nitrate.exe has no version information"
strings -el "$APP/nitrate-mod.exe" | grep -qx 'nitrate-mod, module info and render' ||
    fail "nitrate-mod.exe has no version information"
# The icon file holds the sizes Windows asks for (its directory: 16 bytes an entry after 6, the
# width at 0 with 0 for 256, size and offset at 8 and 12), and every picture of it is in both
# show programs as it is in the file.
for exe in nitrate.exe nitratew.exe; do
    python3 - "$APP/$exe" "$NITRATE_ICONS/nitrate.ico" <<'PY' || fail "$exe lacks the icon's pictures"
import struct, sys
exe, ico = (open(p, 'rb').read() for p in sys.argv[1:])
count = struct.unpack_from('<H', ico, 4)[0]
sizes = sorted(ico[6 + 16 * i] or 256 for i in range(count))
images = [struct.unpack_from('<II', ico, 6 + 16 * i + 8) for i in range(count)]
print(sys.argv[1].split('/')[-1], 'icon sizes', sizes)
sys.exit(not (sizes == [16, 32, 48, 64, 128, 256] and all(ico[o:o + n] in exe for n, o in images)))
PY
done

# Runs from the folder with spaces, started there as a double-click does.
start_xvfb 1280x800
start_show spaces bash -c 'cd "$1" && exec wine ./nitratew.exe' - "$APP"
find_window
wait_frames 5
# The window's icon is the program's resource: the 16-pixel picture drawn for that size (Wine
# hands the window's icons to X), not a blur of a larger one.
xprop -id "$WID" -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON >"$WORK/icon.txt" 2>&1 || true
python3 "$(dirname "$0")/../e2e/window_icon.py" "$WORK/icon.txt" "$NITRATE_ICONS/nitrate-16.png" ||
    fail "the show's window does not carry the 16-pixel icon"
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "from $APP: exit status $SHOW_STATUS: $(cat "$SHOW.err")"
echo "runs from '$APP'"

# Cannot start (no video driver): the message on standard error, status 1, no window; through
# the launcher as well.
for exe in nitrate.exe nitratew.exe; do
    status=0
    SDL_VIDEODRIVER=nonexistent wine "$APP/$exe" >"$WORK/fail.out" 2>"$WORK/fail.err" || status=$?
    [ "$status" = 1 ] || fail "$exe, no video driver: status $status"
    grep -q '^nitrate: ' "$WORK/fail.err" ||
        fail "$exe, no video driver: no message on standard error: $(cat "$WORK/fail.err")"
    echo "$exe, standard error: $(grep "^nitrate: " "$WORK/fail.err" | tr -d "\r")"
done

# The help on standard output, for each way of asking; status 0 and no show (its trace would
# get a line for every frame).
for ask in --help '/?' -h; do
    status=0
    NITRATE_TRACE="$WORK/help.trace" wine "$APP/nitrate.exe" "$ask" >"$WORK/help.out" 2>&1 ||
        status=$?
    [ "$status" = 0 ] || fail "nitrate.exe $ask: status $status"
    grep -q '^usage: nitrate' "$WORK/help.out" || fail "nitrate.exe $ask: no help: $(cat "$WORK/help.out")"
    [ -s "$WORK/help.trace" ] && fail "nitrate.exe $ask started the show"
done
echo "help: $(head -n1 "$WORK/help.out" | tr -d '\r')"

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

# The help asked for as a shortcut would ask (no console): in a message box, then status 0.
start_show help_box env WINEDEBUG=-all,+msgbox wine start /wait /unix "$APP/nitrate.exe" --help
find_window
for _ in $(seq 100); do
    grep -q 'MSGBOX_OnInit L"usage: nitrate' "$SHOW.err" && break
    sleep 0.1
done
grep -q 'MSGBOX_OnInit L"usage: nitrate' "$SHOW.err" ||
    fail "the help is not in a message box: $(cat "$SHOW.err")"
send_key Return
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "after the help's message box: status $SHOW_STATUS"
echo "help in a message box"
echo "PASS"
