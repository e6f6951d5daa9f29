# nitrate-mod.exe under Wine behaves as the desktop's nitrate-mod: `render --embedded` writes the
# same bytes (to a file and to standard output), `info` prints the same facts, and a table of
# bad command lines, inputs and outputs gives the same message, the same exit status and no
# file left behind; names outside any Windows code page (Cyrillic and Polish letters, read and
# written) work as on the desktop. The help speaks of Windows' outputs, and "/?" asks for it.
# Text is compared without the carriage returns of Windows line ends.
source "$(dirname "$0")/lib.sh"

[ -s "${NITRATE_MODULE:-}" ] || fail "NITRATE_MODULE (the show's module file) is not set"
unpack_zip
MOD_EXE="$APP/nitrate-mod.exe"

# Inputs shared by both programs, made once.
mkdir -p "$WORK/linux" "$WORK/windows"
for side in linux windows; do
    d="$WORK/$side"
    cp "$NITRATE_MODULE" "$d/song.mod"
    cp "$NITRATE_MODULE" "$d/музыка ł.mod"
    mkdir "$d/folder.mod" "$d/sub"
    : >"$d/empty.mod"
    head -c 3000 /dev/zero | tr '\0' 'x' >"$d/noise.mod"
    head -c 500 "$NITRATE_MODULE" >"$d/header.mod"
    head -c 2200 "$NITRATE_MODULE" >"$d/patterns.mod"
    head -c 5112831 /dev/zero >"$d/over.mod"
    echo "kept" >"$d/kept.wav"
    chmod a-w "$d/kept.wav"
done

# run SIDE NAME ARGS...: runs the tool of that side in its folder; keeps status, out and err.
run() {
    local side=$1 name=$2
    shift 2
    local status=0
    if [ "$side" = linux ]; then
        (cd "$WORK/linux" && "$NITRATE_MOD" "$@") >"$WORK/$name.linux.out" 2>"$WORK/$name.linux.err" || status=$?
    else
        (cd "$WORK/windows" && wine "$MOD_EXE" "$@") >"$WORK/$name.windows.out" 2>"$WORK/$name.windows.err" || status=$?
        sed -i 's/\r$//' "$WORK/$name.windows.out" "$WORK/$name.windows.err"
    fi
    echo "$status" >"$WORK/$name.$side.status"
}

same() { # NAME ARGS...: both tools alike
    local name=$1
    shift
    run linux "$name" "$@"
    run windows "$name" "$@"
    for part in status out err; do
        cmp -s "$WORK/$name.linux.$part" "$WORK/$name.windows.$part" ||
            fail "$name ($*): $part differs: linux '$(head -c 300 "$WORK/$name.linux.$part")', windows '$(head -c 300 "$WORK/$name.windows.$part")'"
    done
    echo "$name: status $(cat "$WORK/$name.linux.status") $(head -n1 "$WORK/$name.linux.err")"
}

# The built-in module's render, to a file and to standard output.
same render_file render --embedded out.wav
[ "$(cat "$WORK/render_file.linux.status")" = 0 ] || fail "the render failed"
cmp "$WORK/linux/out.wav" "$WORK/windows/out.wav" || fail "render --embedded wrote other bytes"
echo "render --embedded: $(stat -c %s "$WORK/windows/out.wav") bytes, the same on both"
(cd "$WORK/linux" && "$NITRATE_MOD" render --embedded --seconds 5 -) >"$WORK/stdout.linux.wav"
(cd "$WORK/windows" && wine "$MOD_EXE" render --embedded --seconds 5 -) >"$WORK/stdout.windows.wav" ||
    fail "render to standard output failed"
cmp "$WORK/stdout.linux.wav" "$WORK/stdout.windows.wav" ||
    fail "render to standard output wrote other bytes"

same info info song.mod
same version --version
# Names no single Windows code page holds: read, written, and named in a message.
same info_unicode info "музыка ł.mod"
grep -q '^file: *музыка ł.mod$' "$WORK/info_unicode.windows.out" ||
    fail "info does not name the file: $(head -n1 "$WORK/info_unicode.windows.out")"
same render_unicode render --seconds 2 "музыка ł.mod" "вывод ł.wav"
cmp "$WORK/linux/вывод ł.wav" "$WORK/windows/вывод ł.wav" || fail "the render to вывод ł.wav differs"
same missing_unicode info "нет.mod"
grep -q 'нет.mod' "$WORK/missing_unicode.windows.err" || fail "the message mangles the name"

# The help: the same but for what it says of outputs, where Windows has no /dev/stdout, FIFOs or
# symlinks; "/?" gives it too.
run linux help --help
run windows help --help
run windows help_slash '/?'
[ "$(cat "$WORK/help.windows.status") $(cat "$WORK/help_slash.windows.status")" = "0 0" ] ||
    fail "--help or /? failed on Windows"
cmp -s "$WORK/help.windows.out" "$WORK/help_slash.windows.out" || fail "/? is not the help"
grep -nE '/dev/stdout|FIFO|symlink' "$WORK/help.windows.out" &&
    fail "the Windows help speaks of the desktop's outputs"
diff <(sed -n '/^FILE.mod must be/,$p' "$WORK/help.linux.out") \
    <(sed -n '/^FILE.mod must be/,$p' "$WORK/help.windows.out") || fail "the help's common part differs"
grep -q '^info     prints' "$WORK/help.windows.out" || fail "the Windows help lacks the commands"
echo "help: Windows' own words, /? as --help"
# Bad command lines, inputs and outputs.
same no_command
same unknown_command play song.mod
same unknown_option --bogus info song.mod
same info_arguments info song.mod extra
same render_arguments render song.mod
same volume render --embedded --volume 999 v.wav
same loops_and_seconds render --embedded --loops 2 --seconds 3 l.wav
same missing_file info absent.mod
same missing_file_render render absent.mod a.wav
same directory info folder.mod
same empty render empty.mod e.wav
same not_a_module info noise.mod
same cut_header render header.mod h.wav
same cut_patterns render patterns.mod p.wav
same too_long info over.mod
same output_missing_folder render song.mod nowhere/out.wav
same output_is_folder render song.mod sub
# Outputs checked before any work: never the input by any name, never a read-only file.
same output_is_input render song.mod song.mod
same output_is_input_respelt render song.mod sub/../song.mod
same output_read_only render --embedded --seconds 1 kept.wav
# A finished render replaces the file of the first case.
same replace render --embedded --seconds 2 out.wav
cmp "$WORK/linux/out.wav" "$WORK/windows/out.wav" || fail "the replacing render wrote other bytes"
# Nothing left behind by the failures: both folders hold the same names.
diff <(cd "$WORK/linux" && find . | sort) <(cd "$WORK/windows" && find . | sort) ||
    fail "the two tools left different files"
echo "PASS"
