# The packages as a viewer gets them: builds the two .debs (nitrate, nitrate-tools) and the
# .tar.gz (make_packages.sh), checks the .debs with lintian (no error, no warning), unpacks them
# into a scratch root and the .tar.gz into a scratch folder, and starts each unpacked show under
# Xvfb: its picture is on the screen and equals the frame the per-frame code renders, Escape
# ends it with status 0.
#   package.sh BUILD_DIR
source "$(dirname "$0")/../e2e/lib.sh"

out=$1
"$(dirname "$0")/make_packages.sh" "$out" || fail "building the packages failed (logs in $out)"
debs=("$out"/nitrate_*.deb "$out"/nitrate-tools_*.deb)
tgz=$(ls "$out"/nitrate-*.tar.gz)
for f in "${debs[@]}" "$tgz"; do echo "$(basename "$f"): $(stat -c %s "$f") bytes"; done

# lintian: any error or warning fails; its whole output is shown.
for deb in "${debs[@]}"; do
    lintian_status=0
    lintian --fail-on error,warning --display-info "$deb" >"$WORK/lintian.txt" 2>&1 || lintian_status=$?
    echo "lintian $(basename "$deb"):"
    grep -v 'running with root privileges' "$WORK/lintian.txt" | sed 's/^/  /'
    [ "$lintian_status" = 0 ] || fail "lintian found errors or warnings in $(basename "$deb")"
    echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
done

# The installed layout, from the .debs.
root="$WORK/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
for f in usr/games/nitrate usr/games/nitratew usr/bin/nitrate-mod usr/bin/nitrate-capture \
    usr/share/applications/nitrate.desktop usr/share/icons/hicolor/48x48/apps/nitrate.png \
    usr/share/pixmaps/nitrate.xpm usr/share/man/man6/nitrate.6.gz usr/share/man/man6/nitratew.6.gz \
    usr/share/man/man1/nitrate-mod.1.gz usr/share/man/man1/nitrate-capture.1.gz \
    usr/share/doc/nitrate/copyright usr/share/doc/nitrate/changelog.gz \
    usr/share/doc/nitrate/release-note.txt usr/share/doc/nitrate-tools/copyright; do
    [ -e "$root/$f" ] || fail "the .debs have no /$f"
done
[ "$(readlink "$root/usr/games/nitratew")" = nitrate ] || fail "/usr/games/nitratew is not a link to nitrate"
desktop-file-validate "$root/usr/share/applications/nitrate.desktop" || fail "the desktop entry is not valid"

# The .deb's show in a window under the name that asks for one.
start_xvfb 1024x768
start_show deb "$root/usr/games/nitratew"
find_window
window_size
[ "${WIN_W}x${WIN_H}" = 320x200 ] || fail "nitratew from the .deb: window ${WIN_W}x${WIN_H}, not 320x200"
wait_frames 25
shot deb
send_key Escape
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "nitratew from the .deb: exit status $SHOW_STATUS after Escape"
check_shots 2 deb || fail "nitratew from the .deb does not show the show's frame"
stop_xvfb

# The .tar.gz unpacked into a folder of its own and started from inside it, fullscreen.
mkdir "$WORK/unpacked"
tar -xzf "$tgz" -C "$WORK/unpacked"
folder=$(ls -d "$WORK"/unpacked/nitrate-*)
for f in nitrate nitratew nitrate-mod nitrate-capture LICENSE RELEASE.txt man/nitrate.6; do
    [ -e "$folder/$f" ] || fail "the .tar.gz has no $f"
done
# The folder has an entry of its own, and no desktop entry that could not start anything from it.
tar -tzf "$tgz" >"$WORK/archive.txt"
grep -qx "$(basename "$folder")/" "$WORK/archive.txt" || fail "the .tar.gz has no entry for its folder"
[ ! -e "$folder/nitrate.desktop" ] || fail "the .tar.gz has a desktop entry whose Exec names no program"
start_xvfb 1024x768
cd "$folder"
start_show tgz ./nitrate
cd - >/dev/null
find_window
wait_frames 25
shot tgz root
xdotool key Escape # fullscreen: SDL grabs the keyboard
wait_show
[ "$SHOW_STATUS" = 0 ] || fail "./nitrate from the .tar.gz: exit status $SHOW_STATUS after Escape"
check_shots 0 tgz || fail "./nitrate from the .tar.gz does not show the show's frame"
"$folder/nitrate-mod" --version >/dev/null || fail "nitrate-mod from the .tar.gz does not run"
echo "PASS"
