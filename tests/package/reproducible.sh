# The .debs and the .tar.gz again from the same sources in a second build folder of another name
# (make_packages.sh): the same bytes as those in FIRST. On a difference it says which member of
# which package differs first, and where.
#   reproducible.sh FIRST SECOND
set -euo pipefail
first=$1 second=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$second" # a fresh folder: nothing of an earlier build may be reused
# Nor a compiler cache, which could hand back the first build's objects.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
# SOURCE_DATE_EPOCH: CTest gives both builds the same (the commit's date when configured), so a
# commit made between the two does not count as a difference.
"$here/make_packages.sh" "$second" >/dev/null
status=0
count=0
for f in "$first"/*.deb "$first"/*.tar.gz; do
    [ -e "$f" ] || { echo "no packages in $first" >&2; exit 1; }
    count=$((count + 1))
    [ -e "$second/$(basename "$f")" ] || { echo "the second build made no $(basename "$f")"; status=1; continue; }
    python3 "$here/same_bytes.py" "$f" "$second/$(basename "$f")" || status=1
done
[ "$count" = 3 ] || { echo "expected two .debs and a .tar.gz in $first, found $count files" >&2; exit 1; }
[ "$status" = 0 ] || exit 1
rm -rf "$second"
echo "PASS"
