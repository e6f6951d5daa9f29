# The man pages say what the programs say: for nitrate-mod and nitrate-capture the same long
# options as --help and every "(default ...)" of --help; for the show a KEYS entry for every
# key the show handles (the kKey constants of demo/show.h). Every page names the project's
# version and formats without a warning.
#   man_pages.sh SOURCE_DIR VERSION NITRATE_MOD NITRATE_CAPTURE
set -euo pipefail
src=$1 version=$2
declare -A programs=([nitrate-mod]=$3 [nitrate-capture]=$4)
pages="$src/packaging/man"
status=0
bad() {
    echo "FAIL: $*" >&2
    status=1
}

# The page as plain words: roff escapes for '-' and the font changes removed.
plain() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }
long_options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }

for prog in nitrate-mod nitrate-capture; do
    help=$("${programs[$prog]}" --help)
    page="$pages/$prog.1"
    only_help=$(comm -23 <(long_options <<<"$help") <(plain "$page" | long_options))
    only_page=$(comm -13 <(long_options <<<"$help") <(plain "$page" | long_options))
    [ -z "$only_help" ] || bad "$prog: --help has options the man page lacks: $only_help"
    [ -z "$only_page" ] || bad "$prog: the man page has options --help lacks: $only_page"
    while IFS= read -r default; do
        plain "$page" | tr -s ' \n' ' ' | grep -cF -- "$default" >/dev/null ||
            bad "$prog: the man page does not say '$default'"
    done < <(tr -s ' \n' ' ' <<<"$help" | grep -o '(default[^)]*)')
    echo "$prog: $(long_options <<<"$help" | wc -l) options agree"
done

# The show: every key it handles has its entry under KEYS.
keys_section=$(plain "$pages/nitrate.6" | sed -n '/^\.SH KEYS/,/^\.SH /p')
keys=$(sed -n 's/^constexpr int kKey\([A-Za-z0-9]*\) = .*/\1/p' "$src/demo/show.h")
[ -n "$keys" ] || bad "no key constants found in demo/show.h"
for key in $keys; do
    grep -qw -- "$key" <<<"$keys_section" || bad "nitrate.6: no KEYS entry for $key"
done
echo "nitrate: keys $(echo $keys) all described"

for page in "$pages"/*.[16]; do
    head -n1 "$page" | grep -qF "nitrate $version" || bad "$(basename "$page"): does not name version $version"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || bad "$(basename "$page"): $warnings"
done
exit $status
