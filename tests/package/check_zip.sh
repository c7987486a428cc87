#!/usr/bin/env bash
# Builds the Windows zip of a mingw-w64 build folder with CPack and checks
# it: it holds kelvane.exe, the README, the format guide and the licence in
# one folder and nothing else, and its kelvane.exe, run under Wine, converts
# the sample day into the same bytes as the Linux build's kelvane. Exit 0
# when all holds, 1 otherwise.
#
# Usage: tests/package/check_zip.sh BUILD_WIN_DIR LINUX_BUILD_DIR
# Needs Wine (WINE names it, default wine64 on the PATH) with a Wine prefix
# ready in WINEPREFIX, as .ci/run has it.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_WIN_DIR LINUX_BUILD_DIR" >&2; exit 2; }
win_dir=$(cd "$1" && pwd)
linux_dir=$(cd "$2" && pwd)
wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}

fail() {
  echo "check_zip: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_dir/CMakeCache.txt")
[ -n "$version" ] || fail "$win_dir/CMakeCache.txt names no project version"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check_zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'echo "check_zip: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

(cd "$win_dir" && cpack -G ZIP >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
top="kelvane-$version-win64"
zip="$win_dir/$top.zip"
[ -f "$zip" ] || fail "cpack did not write $zip"
echo "check_zip: built $zip"

python3 - "$zip" "$top" <<'PY'
import sys, zipfile
path, top = sys.argv[1], sys.argv[2]
names = sorted(n for n in zipfile.ZipFile(path).namelist() if not n.endswith("/"))
wanted = sorted(f"{top}/{n}" for n in ("kelvane.exe", "README.md", "formats.md", "LICENSE.txt"))
if names != wanted:
    sys.exit(f"check_zip: {path} holds {names}, not {wanted}")
PY
echo "check_zip: holds kelvane.exe, README.md, formats.md and LICENSE.txt"

python3 -m zipfile -e "$zip" "$scratch/unzipped"
exe="$scratch/unzipped/$top/kelvane.exe"
mkdir -p "$scratch/linux/input" "$scratch/windows"
"$linux_dir/make_sample_day" "$scratch/linux/input" >/dev/null
cp -r "$scratch/linux/input" "$scratch/windows/input"
(cd "$scratch/linux" && "$linux_dir/kelvane" d03045a.mom input /v >/dev/null)
(cd "$scratch/windows" && "$wine" "$exe" d03045a.mom input /v >/dev/null)
count=0
for f in "$scratch"/linux/*.raw "$scratch"/linux/*.rat; do
  cmp "$f" "$scratch/windows/$(basename "$f")" || fail "the zip's kelvane.exe writes another $(basename "$f")"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "the Linux kelvane wrote no file"
echo "check_zip: the zip's kelvane.exe wrote the same $count files under Wine"
echo "check_zip: ok"
