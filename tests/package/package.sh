# The packages as a viewer gets them: builds the .deb and the .tar.gz (make_packages.sh),
# checks the .deb with lintian (no error, no warning), unpacks it into a scratch root and the
# .tar.gz into a scratch folder, and starts each unpacked show under Xvfb: its picture is on
# the screen and equals the frame the per-frame code renders, Escape ends it with status 0.
#   package.sh BUILD_DIR
source "$(dirname "$0")/../e2e/lib.sh"

out=$1
"$(dirname "$0")/make_packages.sh" "$out" || fail "building the packages failed (logs in $out)"
deb=$(ls "$out"/nitrate_*.deb)
tgz=$(ls "$out"/nitrate-*.tar.gz)
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; $(basename "$tgz"): $(stat -c %s "$tgz") bytes"

# lintian: any error or warning fails; its whole output is shown.
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$WORK/lintian.txt" 2>&1 || lintian_status=$?
echo "lintian ($(lintian --version)):"
sed 's/^/  /' "$WORK/lintian.txt"
[ "$lintian_status" = 0 ] || fail "lintian found errors or warnings"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# The installed layout, from the .deb.
root="$WORK/root"
dpkg-deb -x "$deb" "$root"
for f in usr/games/nitrate usr/games/nitratew usr/bin/nitrate-mod usr/bin/nitrate-capture \
    usr/share/applications/nitrate.desktop usr/share/icons/hicolor/48x48/apps/nitrate.png \
    usr/share/pixmaps/nitrate.xpm usr/share/man/man6/nitrate.6.gz usr/share/man/man6/nitratew.6.gz \
    usr/share/man/man1/nitrate-mod.1.gz usr/share/man/man1/nitrate-capture.1.gz \
    usr/share/doc/nitrate/copyright usr/share/doc/nitrate/changelog.gz \
    usr/share/doc/nitrate/release-note.txt; do
    [ -e "$root/$f" ] || fail "the .deb has no /$f"
done
[ "$(readlink "$root/usr/games/nitratew")" = nitrate ] || fail "/usr/games/nitratew is not a link to nitrate"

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
