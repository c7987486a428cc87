#!/usr/bin/env bash
# The CF checker over kelvane-netcdf's files of the sample day: the moments
# day's wind and RASS files and its winds files (--winds), and the spectra
# day's files written with --spectra. Exit 1 when the checker reports an
# ERROR in any file (each file's report is printed), 0 when none does, and 0
# with "skipped: no CF checker" when no checker is found.
#
# Usage: tests/netcdf/cf_check.sh [BUILD_DIR]   (default: build)
# The checker is $KELVANE_CFCHECK, else the shared tools' run.sh beside the
# source tree (../shared/tools/cfcheck/run.sh) or under /work/shared. It is
# not part of this repository and is never copied into it.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)

checker=
if [ -n "${KELVANE_CFCHECK:-}" ]; then
  if [ ! -f "$KELVANE_CFCHECK" ]; then
    echo "cf_check: KELVANE_CFCHECK names no file: $KELVANE_CFCHECK" >&2
    exit 1
  fi
  checker=$KELVANE_CFCHECK
else
  for candidate in "$source_dir/../shared/tools/cfcheck/run.sh" /work/shared/tools/cfcheck/run.sh; do
    if [ -f "$candidate" ]; then
      checker=$candidate
      break
    fi
  done
fi
if [ -z "$checker" ]; then
  echo "skipped: no CF checker"
  exit 0
fi

for program in kelvane-netcdf make_sample_day; do
  if [ ! -x "$build_dir/$program" ]; then
    echo "cf_check: $build_dir/$program is not built" >&2
    exit 1
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-cfcheck.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build_dir/make_sample_day" "$scratch/input" >/dev/null
"$build_dir/make_sample_day" --spectra "$scratch/input" >/dev/null
position=(--latitude 40.5 --longitude -104.75 --altitude 1580)
"$build_dir/kelvane-netcdf" -q --winds "${position[@]}" -o "$scratch/moments" "$scratch/input/d03045a.mom"
"$build_dir/kelvane-netcdf" -q --spectra "${position[@]}" -o "$scratch/spectra" "$scratch/input/d03045a.spc"

files=("$scratch"/moments/*.nc "$scratch"/spectra/*.nc)
kinds=$(printf '%s\n' "${files[@]##*/}" | grep -Eo '_(wind|rass|winds)_' | sort -u | tr -d '_' | tr '\n' ' ')
if [ "$kinds" != "rass wind winds " ]; then
  echo "cf_check: expected wind, RASS and winds files, found: ${files[*]##*/}" >&2
  exit 1
fi

echo "CF checker: $checker"
# The reports decide, not the checker's status: its own test for an error
# line also matches each report's closing "ERRORS detected: 0".
bash "$checker" "${files[@]}" >"$scratch/report.txt" 2>&1 || true
cat "$scratch/report.txt"
# Each file's report closes with its count of errors: a checker that could
# not start (a missing module, say) reports none and must not pass.
reports=$(grep -cE 'ERRORS detected: *[0-9]+' "$scratch/report.txt" || true)
if [ "$reports" -ne "${#files[@]}" ]; then
  echo "cf_check: the CF checker reported on $reports of ${#files[@]} files (is it missing something it needs?)" >&2
  exit 1
fi
errors=$(awk -F'ERRORS detected: *' 'NF > 1 { n += $2 } END { print n + 0 }' "$scratch/report.txt")
warnings=$(awk -F'WARNINGS given: *' 'NF > 1 { n += $2 } END { print n + 0 }' "$scratch/report.txt")
error_lines=$(grep -cE '^ERROR([^S]|$)' "$scratch/report.txt" || true)
echo "CF check of ${#files[@]} files: $errors errors, $warnings warnings"
if [ "$errors" -ne 0 ] || [ "$error_lines" -ne 0 ]; then
  echo "cf_check: the CF checker reports errors" >&2
  exit 1
fi
