#!/usr/bin/env bash
# Runs one fuzz target of a -DKELVANE_FUZZ=ON build for a bounded time.
#
#   fuzz/run_fuzz.sh BUILD_DIR TARGET SECONDS JOBS WORK_DIR [MIN_EDGES]
#
# TARGET is reader, converter or header_block. The corpus grows in
# WORK_DIR/corpus-TARGET, starting from the seeds the build wrote into
# BUILD_DIR/fuzz-seeds/TARGET; findings land in WORK_DIR/findings-TARGET.
# With JOBS above 1 that many child processes fuzz the same corpus (libFuzzer's
# fork mode) and the run goes on past findings, keeping each. The last
# status line is printed at the end; with MIN_EDGES the run fails when the
# coverage edges reached ("cov") stay below it. Any finding (crash, sanitizer
# report, broken check, leak, timeout, memory limit) fails the run.
set -euo pipefail

if [ $# -lt 5 ]; then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
target=$2
seconds=$3
jobs=$4
mkdir -p "$5"
work=$(cd "$5" && pwd)
min_edges=${6:-0}

program="$build/${target}_fuzz"
dictionary="$(cd "$(dirname "$0")" && pwd)/profiler.dict"
seeds="$build/fuzz-seeds/$target"
corpus="$work/corpus-$target"
findings="$work/findings-$target"
logs="$work/logs-$target"
[ -x "$program" ] || { echo "run_fuzz: $program: not built (configure with -DKELVANE_FUZZ=ON)" >&2; exit 2; }
[ -d "$seeds" ] || { echo "run_fuzz: $seeds: no seed corpus" >&2; exit 2; }
mkdir -p "$corpus" "$findings" "$logs"

# A segmentation fault must reach AddressSanitizer, not the converter's own
# fault guard, or the fuzzer would only see the process end with status 255.
export ASAN_OPTIONS="allow_user_segv_handler=0:handle_sigill=1:handle_sigfpe=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Standard output and error are closed: the program's messages would cost
# more than the runs. libFuzzer and the sanitizers report on their own copy.
common=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -close_fd_mask=3
        -artifact_prefix="$findings/" -print_final_stats=1 -dict="$dictionary")
status=0
log="$logs/fuzz.log"
if [ "$jobs" -gt 1 ]; then
  (cd "$logs" && "$program" "${common[@]}" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     "$corpus" "$seeds" > "$log" 2>&1) || status=$?
else
  "$program" "${common[@]}" "$corpus" "$seeds" > "$log" 2>&1 || status=$?
fi
all="$log"

last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
echo "$target: $last"
executions=$(echo "$last" | sed -E 's/^#([0-9]+).*/\1/')
edges=$(grep -hoE 'cov: [0-9]+' "$all" | awk '{if ($2 > m) m = $2} END {print m + 0}')
# Slow inputs are kept beside the findings but are none: an input can ask for
# tens of thousands of height lines per record, and the converter writes them.
found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
echo "$target: $executions executions, $edges coverage edges, corpus $(ls "$corpus" | wc -l) inputs, findings $found"

if [ "$status" -ne 0 ] || [ "$found" -gt 0 ] ||
   grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|SUMMARY: ' "$all"; then
  echo "$target: FINDING (status $status); log: $log, inputs kept in $findings" >&2
  grep -hE 'ERROR:|SUMMARY:|runtime error' "$all" | head -20 >&2 || true
  exit 1
fi
if [ "$edges" -lt "$min_edges" ]; then
  echo "$target: only $edges coverage edges, fewer than $min_edges: the build is not instrumented as it must be" >&2
  exit 1
fi
