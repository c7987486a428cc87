#!/usr/bin/env bash
# Clang source coverage of src/ over fuzz corpora: each target of a build
# configured with -DKELVANE_FUZZ=ON -DKELVANE_FUZZ_COVERAGE=ON runs every
# input of its corpus once, and llvm-cov reports line coverage per file, for
# each target and for the three together.
#
#   fuzz/coverage_report.sh COVERAGE_BUILD_DIR WORK_DIR [TARGET...]
#
# WORK_DIR holds corpus-TARGET folders (as fuzz/run_fuzz.sh leaves them);
# the reports are written to WORK_DIR/coverage-TARGET.txt and
# WORK_DIR/coverage-all.txt, and printed.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,11p' "$0" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reader converter header_block)
source_root=$(cd "$(dirname "$0")/.." && pwd)

profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)
export ASAN_OPTIONS="allow_user_segv_handler=0:detect_leaks=0"

objects=()
profiles=()
for target in "${targets[@]}"; do
  program="$build/${target}_fuzz"
  raw="$work/profiles-$target"
  rm -rf "$raw"
  mkdir -p "$raw"
  LLVM_PROFILE_FILE="$raw/%p.profraw" "$program" -runs=0 -close_fd_mask=3 "$work/corpus-$target" \
    > "$work/coverage-run-$target.log" 2>&1
  "$profdata" merge -sparse "$raw"/*.profraw -o "$work/$target.profdata"
  "$cov" report "$program" -instr-profile="$work/$target.profdata" "$source_root/src" \
    > "$work/coverage-$target.txt"
  echo "== $target: $(ls "$work/corpus-$target" | wc -l) inputs"
  cat "$work/coverage-$target.txt"
  # llvm-cov takes the first program alone and every further one after -object.
  if [ ${#objects[@]} -eq 0 ]; then objects+=("$program"); else objects+=(-object "$program"); fi
  profiles+=("$work/$target.profdata")
done
"$profdata" merge -sparse "${profiles[@]}" -o "$work/all.profdata"
"$cov" report "${objects[@]}" -instr-profile="$work/all.profdata" "$source_root/src" > "$work/coverage-all.txt"
echo "== all targets together"
cat "$work/coverage-all.txt"
