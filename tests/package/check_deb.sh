#!/usr/bin/env bash
# Builds the Debian package of a Linux build folder with CPack and checks it
# as an operator would meet it: it holds every program, manual page and
# document; lintian finds no error in it (its warnings are printed); each
# manual page renders without a warning; and the programs of an unpacked
# copy write the same sample day, the same text files and the same NetCDF
# files (but for the history attribute, which holds the time and command of
# the run) as the build folder's programs. Exit 0 when all holds, 1 otherwise.
#
# Usage: tests/package/check_deb.sh [BUILD_DIR]   (default: build)
# Needs dpkg-dev (for the package's computed dependencies), lintian and groff.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)

fail() {
  echo "check_deb: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || fail "$build_dir/CMakeCache.txt names no project version"
netcdf_built=no
grep -q '^KELVANE_NETCDF_FOUND:INTERNAL=ON' "$build_dir/CMakeCache.txt" && netcdf_built=yes
quicklook_built=no
grep -q '^KELVANE_QUICKLOOK_FOUND:INTERNAL=ON' "$build_dir/CMakeCache.txt" && quicklook_built=yes

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check_deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'echo "check_deb: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

(cd "$build_dir" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$build_dir/kelvane_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack did not write $deb"
echo "check_deb: built $deb"

# What the package holds.
dpkg-deb --contents "$deb" | awk '{print $NF}' >"$scratch/contents"
expected=(./usr/bin/kelvane ./usr/bin/make_sample_day ./usr/bin/convert_archive.sh
          ./usr/share/man/man1/kelvane.1.gz ./usr/share/man/man1/make_sample_day.1.gz
          ./usr/share/man/man1/convert_archive.sh.1.gz
          ./usr/share/doc/kelvane/copyright ./usr/share/doc/kelvane/changelog.gz
          ./usr/share/doc/kelvane/README.md ./usr/share/doc/kelvane/formats.md)
if [ "$netcdf_built" = yes ]; then
  expected+=(./usr/bin/kelvane-netcdf ./usr/share/man/man1/kelvane-netcdf.1.gz)
fi
if [ "$quicklook_built" = yes ]; then
  expected+=(./usr/bin/kelvane-quicklook ./usr/share/man/man1/kelvane-quicklook.1.gz)
fi
for path in "${expected[@]}"; do
  grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
# Every program of the package has its manual page.
for program in $(grep '^\./usr/bin/.' "$scratch/contents"); do
  grep -qxF "./usr/share/man/man1/$(basename "$program").1.gz" "$scratch/contents" ||
    fail "the package's $program has no manual page"
done
echo "check_deb: holds ${#expected[@]} expected files, a manual page for every program"

# lintian: no error; the warnings are shown.
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>/dev/null || true
sed 's/^/check_deb: lintian: /' "$scratch/lintian"
if grep -q '^E:' "$scratch/lintian"; then fail "lintian reports errors"; fi
echo "check_deb: lintian reports no error"

# Unpacked, the programs run from the copy.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
echo "check_deb: every manual page renders without a warning"

for side in build package; do mkdir -p "$scratch/$side/input"; done
# The sample day's moments and spectra files, from each make_sample_day.
for options in moments spectra; do
  args=()
  [ "$options" = spectra ] && args=(--spectra)
  "$build_dir/make_sample_day" "${args[@]}" "$scratch/build/input" >/dev/null
  "$root/usr/bin/make_sample_day" "${args[@]}" "$scratch/package/input" >/dev/null
done
for f in "$scratch"/build/input/*; do
  cmp "$f" "$scratch/package/input/$(basename "$f")" || fail "the package's make_sample_day writes another $(basename "$f")"
done
(cd "$scratch/build" && "$build_dir/kelvane" d03045a.mom input /v >stdout)
(cd "$scratch/package" && "$root/usr/bin/kelvane" d03045a.mom input /v >stdout)
count=0
for f in "$scratch"/build/*.raw "$scratch"/build/*.rat "$scratch/build/stdout"; do
  cmp "$f" "$scratch/package/$(basename "$f")" || fail "the package's kelvane writes another $(basename "$f")"
  count=$((count + 1))
done
echo "check_deb: the package's kelvane wrote the same $count files"

if [ "$netcdf_built" = yes ]; then
  (cd "$scratch/build" && "$build_dir/kelvane-netcdf" -q --spectra -o nc input/d03045a.mom input/d03045a.spc)
  (cd "$scratch/package" && "$root/usr/bin/kelvane-netcdf" -q --spectra -o nc input/d03045a.mom input/d03045a.spc)
  count=0
  for f in "$scratch"/build/nc/*.nc; do
    name=$(basename "$f")
    [ -f "$scratch/package/nc/$name" ] || fail "the package's kelvane-netcdf did not write $name"
    diff <(ncdump "$f" | grep -v ':history = ') <(ncdump "$scratch/package/nc/$name" | grep -v ':history = ') >/dev/null ||
      fail "the package's kelvane-netcdf writes another $name"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || fail "kelvane-netcdf wrote no file"
  echo "check_deb: the package's kelvane-netcdf wrote the same $count files"
fi

if [ "$quicklook_built" = yes ]; then
  # Both over the same files, named alike, so that the pages' lists of
  # inputs agree.
  (cd "$scratch/build" && "$build_dir/kelvane-quicklook" -o pages-build nc/*.nc >/dev/null)
  (cd "$scratch/build" && "$root/usr/bin/kelvane-quicklook" -o pages-package nc/*.nc >/dev/null)
  count=0
  for f in "$scratch"/build/pages-build/*.html; do
    cmp "$f" "$scratch/build/pages-package/$(basename "$f")" ||
      fail "the package's kelvane-quicklook writes another $(basename "$f")"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || fail "kelvane-quicklook wrote no page"
  echo "check_deb: the package's kelvane-quicklook wrote the same $count pages"
fi

# The archive script of the package finds the package's converter on the PATH.
mkdir -p "$scratch/archive/site"
cp "$scratch/build/input/d03045a.mom" "$scratch/build/input/h03045a.mom" "$scratch/archive/site/"
PATH="$root/usr/bin:$PATH" convert_archive.sh "$scratch/archive" "$scratch/archive-out" -j 1 >/dev/null
cmp "$scratch/archive-out/site/kes03045.raw" "$scratch/build/kes03045.raw" ||
  fail "the package's convert_archive.sh writes another wind file"
echo "check_deb: the package's convert_archive.sh wrote the same wind file"
echo "check_deb: ok"
