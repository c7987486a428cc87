#!/usr/bin/env bash
# Times tools/convert_archive.sh on a generated archive with one job and with
# one job per core, in the text mode and, where kelvane-netcdf is built, in
# the NetCDF mode (--netcdf), and prints one "name: value" line per figure.
#
#   bash bench/archive.sh [SITES [DAYS]]      (default 8 sites of 30 days)
#
# Environment: KELVANE_BENCH_ROUNDS (3), KELVANE_BENCH_BUILD (build-bench),
# KELVANE_BENCH_JOBS (compile jobs). Every time is the median of the rounds,
# which alternate between the two job counts; each run starts from an empty
# output folder.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
sites=${1:-8}
days=${2:-30}
rounds=${KELVANE_BENCH_ROUNDS:-3}
build=${KELVANE_BENCH_BUILD:-$repo/build-bench}
cores=$(nproc)
jobs=${KELVANE_BENCH_JOBS:-$((cores < 6 ? cores : 6))}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
targets=(kelvane make_sample_day)
modes=(text)
if grep -q '^KELVANE_NETCDF_FOUND:INTERNAL=ON' "$build/CMakeCache.txt"; then
  targets+=(kelvane-netcdf)
  modes+=(netcdf)
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >/dev/null
export KELVANE_BIN=$build/kelvane KELVANE_NETCDF_BIN=$build/kelvane-netcdf

# Sample days from 1 January 2003 on, every site with its own name.
for ((s = 1; s <= sites; ++s)); do
  for ((d = 0; d < days; ++d)); do
    "$build/make_sample_day" --date "$(date -u -d "2003-01-01 +$d days" +%Y-%m-%d)" --site "Site $s" \
      "$work/archive/site$s" >/dev/null
  done
done
files=$((sites * days))

# Wall time in s of one conversion of the whole archive into a fresh folder,
# in MODE with JOBS jobs.
convert_all() {
  local mode=$1 jobs=$2 option=()
  [ "$mode" = netcdf ] && option=(--netcdf)
  rm -rf "$work/out"
  local start=${EPOCHREALTIME/./}
  if ! "$repo/tools/convert_archive.sh" "${option[@]}" "$work/archive" "$work/out" -j "$jobs" >"$work/log" 2>&1; then
    echo "bench/archive.sh: the $mode conversion with -j $jobs failed:" >&2
    cat "$work/log" >&2
    return 1
  fi
  local end=${EPOCHREALTIME/./}
  awk -v us=$((end - start)) 'BEGIN { printf "%.3f", us / 1e6 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "archive_sites: $sites"
echo "archive_files: $files"
echo "cores: $cores"
for mode in "${modes[@]}"; do
  one=() all=()
  convert_all "$mode" "$cores" >/dev/null  # fills the page cache
  for ((round = 1; round <= rounds; ++round)); do
    one+=("$(convert_all "$mode" 1)")
    all+=("$(convert_all "$mode" "$cores")")
  done
  t1=$(median "${one[@]}")
  tn=$(median "${all[@]}")
  # The text mode runs one job per site, so no more cores than sites can be
  # busy; the NetCDF mode takes the sites in turn and runs a site's days side
  # by side, so no more cores than days.
  if [ "$mode" = text ]; then
    prefix=archive
    busy=$((sites < cores ? sites : cores))
  else
    prefix=archive_netcdf
    busy=$((days < cores ? days : cores))
  fi
  echo "${prefix}_j1_s: $t1"
  echo "${prefix}_jall_s: $tn"
  awk -v p="$prefix" -v t1="$t1" -v tn="$tn" -v f="$files" -v c="$cores" -v b="$busy" 'BEGIN {
    printf "%s_speedup: %.2f\n", p, t1 / tn
    printf "%s_j1_files_per_s: %.1f\n", p, f / t1
    printf "%s_jall_files_per_s: %.1f\n", p, f / tn
    printf "%s_jall_files_per_s_per_busy_core: %.1f\n", p, f / tn / b
    printf "%s_jall_files_per_s_per_core: %.1f\n", p, f / tn / c
  }'
done
