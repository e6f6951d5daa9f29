# The release zip again from the same sources in a second build folder of another name: the same
# bytes as the zip of windows_build (no build time in the programs, no build folder's path in
# them, the zip's entries in order with the commit's date). On a difference it says which member
# of the zip differs first, and where.
#   reproducible.sh SOURCE TREE OUT   (NITRATE_ZIP: the first build's zip)
set -euo pipefail
[ -s "${NITRATE_ZIP:-}" ] || { echo "no first zip (NITRATE_ZIP=${NITRATE_ZIP:-})" >&2; exit 1; }
source_dir=$1 tree=$2 out=$3
# A fresh folder: nothing of an earlier build may be reused.
rm -rf "$tree" "$out"
bash "$source_dir/windows/build.sh" "$source_dir" "$tree" "$out" >/dev/null
second="$out/$(basename "$NITRATE_ZIP")"
python3 "$source_dir/tests/package/same_bytes.py" "$NITRATE_ZIP" "$second"
rm -rf "$tree" # minutes of objects that nothing else uses
echo "PASS"
