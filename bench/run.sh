#!/usr/bin/env bash
# Measures the converter against its targets on large generated days and
# prints one "name: value" line per figure on standard output (times in ms,
# sizes and memory in MiB, ratios as plain numbers), so that a script can read
# them. bench/README.md explains every figure.
#
#   bash bench/run.sh
#
# Environment:
#   KELVANE_BENCH_ROUNDS  rounds; every figure is the median over them (5)
#   KELVANE_BENCH_BUILD   build folder of the release build (build-bench)
#   KELVANE_BENCH_JOBS    parallel compile jobs (the cores, at most 6)
#   KELVANE_BENCH_DIR     scratch folder for the days and outputs (a new
#                         temporary folder, removed at the end)
#
# Each round runs every measurement once, one after the other, so the
# converter and its floors see the same machine state; the medians over the
# rounds are what is printed. The exit status is 0 whether or not the targets
# are met: this is a measurement, not a test.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${KELVANE_BENCH_ROUNDS:-5}
build=${KELVANE_BENCH_BUILD:-$repo/build-bench}
cores=$(nproc)
jobs=${KELVANE_BENCH_JOBS:-$((cores < 6 ? cores : 6))}

say() { if [ -t 2 ]; then printf '\rbench: %-60s' "$*" >&2; fi; }

if [ -n "${KELVANE_BENCH_DIR:-}" ]; then
  work=$KELVANE_BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# ---------------------------------------------------------------- build
say "building a release binary in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target kelvane make_sample_day kelvane_bench in_place_writes >/dev/null
kelvane=$build/kelvane
generator=$build/make_sample_day
height_line_bench=$build/bench/kelvane_bench
in_place_writes=$build/bench/in_place_writes
# kelvane-netcdf, where the netCDF library is found; its figures are n/a otherwise.
netcdf=
if grep -q '^KELVANE_NETCDF_FOUND:INTERNAL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" -j"$jobs" --target kelvane-netcdf >/dev/null
  netcdf=$build/kelvane-netcdf
fi

# ---------------------------------------------------------------- days
# name, generator options, data file. The "_4x" days have four times the
# records of the day they are named after, for the memory and linearity
# figures. The moments day runs from 00:00 in 4 s steps, its four-times day
# in 1 s steps, so both stay within one day of output files.
# The "_start" days hold one record of the same kind: their time is what a
# conversion costs whatever its size (starting the process, opening the
# files, the first reads), taken out of the net linearity figures.
day_names=(moments spectra moments_4x spectra_4x moments_start spectra_start)
declare -A day_options=(
  [moments]="--records 20000 --heights 100"
  [moments_4x]="--records 80000 --heights 100"
  [moments_start]="--records 1 --heights 100"
  [spectra]="--records 2000 --heights 64 --points 256 --rass-share 0 --spectra"
  [spectra_4x]="--records 8000 --heights 64 --points 256 --rass-share 0 --spectra"
  [spectra_start]="--records 1 --heights 64 --points 256 --rass-share 0 --spectra"
)
declare -A day_file=(
  [moments]=d03045a.mom [moments_4x]=d03045a.mom [moments_start]=d03045a.mom
  [spectra]=d03045a.spc [spectra_4x]=d03045a.spc [spectra_start]=d03045a.spc
)
for day in "${day_names[@]}"; do
  say "generating the $day day"
  mkdir -p "$work/in/$day"
  # shellcheck disable=SC2086  # the options are words on purpose
  "$generator" ${day_options[$day]} "$work/in/$day" >/dev/null
done

# ---------------------------------------------------------------- helpers
declare -A samples=()

# Adds one round's value of a figure.
sample() { samples[$1]+="$2 "; }

# Runs a command with its standard output sent to the file named by the
# first argument and prints its wall time in ms. The clock is bash's own
# microsecond clock, read without starting a process.
time_ms_into() {
  local target=$1 start end
  shift
  start=${EPOCHREALTIME/./}
  "$@" </dev/null >"$target"
  end=${EPOCHREALTIME/./}
  awk -v us=$((end - start)) 'BEGIN { printf "%.3f", us / 1000 }'
}
time_ms() { time_ms_into /dev/null "$@"; }

median() {
  if [ -z "${samples[$1]:-}" ]; then
    echo n/a
    return
  fi
  # shellcheck disable=SC2086
  printf '%s\n' ${samples[$1]} | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A fresh, empty output folder for one run.
fresh_out() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
}

# Converts the day in a fresh output folder (left for the output floor).
convert_day() {
  fresh_out
  (cd "$work/out" && time_ms "$kelvane" "${day_file[$1]}" "$work/in/$1" /v)
}

# The output floor: copying the produced files into a new file beside them.
cat_outputs() {
  (
    cd "$work/out"
    shopt -s nullglob
    outputs=(./*.raw ./*.rat)
    time_ms_into all-output.copy cat "${outputs[@]}"
  )
}

# Peak resident memory of a conversion in MiB, from GNU time.
have_time=0
[ -x /usr/bin/time ] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null && have_time=1
peak_mib() {
  if [ "$have_time" = 0 ]; then
    echo n/a
    return
  fi
  fresh_out
  (cd "$work/out" && /usr/bin/time -f %M -o "$work/peak.kib" "$kelvane" "${day_file[$1]}" "$work/in/$1" /v \
    </dev/null >/dev/null)
  awk '{ printf "%.2f", $1 / 1024 }' "$work/peak.kib"
}

# The beam index write-back: the converter runs under strace, which stops it
# only at execve and openat (seccomp filtering lets every other call run at
# full speed). The pass begins when the first wind file is opened for update
# in place, after the walk and the final flush, and ends when the process
# exits; its share is taken against the untraced conversion time.
have_strace=0
if command -v strace >/dev/null && strace -f --seccomp-bpf -e trace=openat -o /dev/null true 2>/dev/null; then
  have_strace=1
fi
write_back_ms() {
  fresh_out
  (cd "$work/out" && strace -f --seccomp-bpf -ttt -e trace=execve,openat -o "$work/strace.log" \
    "$kelvane" "${day_file[$1]}" "$work/in/$1" /v </dev/null >/dev/null)
  awk '
    / openat\(.*\.raw", O_RDWR[,)]/ && !start { start = $2 }
    /\+\+\+ exited with/ { end = $2 }
    END { if (start && end) printf "%.3f", (end - start) * 1000; else print "n/a" }' "$work/strace.log"
}

# The write-back's floor: as many one-byte writes in place as the day has wind
# records, spread over a copy of its wind file laid down in flush-sized
# appends, by a program that does nothing else (bench/in_place_writes.cpp).
write_back_floor_ms() {
  convert_day moments >/dev/null
  "$in_place_writes" "$(ls "$work/out/"*.raw | head -n 1)" "$moments_wind_records" "$work/in_place.scratch"
}

# One repetition of the height-line benchmark: ns per line for the writer's
# formatter and for snprintf of the same lines.
height_lines() {
  "$height_line_bench" --benchmark_filter='^height_line_' --benchmark_min_time=0.2 --benchmark_format=csv \
    2>/dev/null | awk -F, '
      $1 == "\"height_line_fast_format\"" || $1 == "height_line_fast_format" { fast = $3 }
      $1 == "\"height_line_snprintf\"" || $1 == "height_line_snprintf" { slow = $3 }
      END { print fast, slow }'
}

# One repetition of the noise column benchmark: ns per height line for the
# lookup in a run's memo and for working the two columns out (each iteration
# of the benchmark is a record of 100 heights).
noise_columns() {
  "$height_line_bench" --benchmark_filter='^noise_columns_' --benchmark_min_time=0.2 --benchmark_format=csv \
    2>/dev/null | awk -F, '
      $1 == "\"noise_columns_memo\"" || $1 == "noise_columns_memo" { memo = $3 / 100 }
      $1 == "\"noise_columns_direct\"" || $1 == "noise_columns_direct" { direct = $3 / 100 }
      END { print memo, direct }'
}

# kelvane-netcdf on a day, into a fresh folder of its own (left for the size
# figure), in the same round as the converter's run on the same day.
convert_netcdf() {
  rm -rf "$work/nc"
  time_ms "$netcdf" -q -o "$work/nc" "$work/in/$1/${day_file[$1]}"
}

# The same with the consensus winds (--winds), into a folder of its own.
convert_netcdf_winds() {
  rm -rf "$work/nc-winds"
  time_ms "$netcdf" -q --winds -o "$work/nc-winds" "$work/in/$1/${day_file[$1]}"
}

# kelvane-netcdf on the moments day's wind file, the converter's text of it.
convert_text_netcdf() {
  rm -rf "$work/nc-text"
  time_ms "$netcdf" -q -o "$work/nc-text" "$work/moments_text.raw"
}

# ---------------------------------------------------------------- warm-up
# One untimed conversion of each day fills the page cache and gives the sizes.
declare -A out_mib=() out_lines=()
for day in "${day_names[@]}"; do
  say "warm-up: $day"
  cat "$work/in/$day/"* >/dev/null
  convert_day "$day" >/dev/null
  out_mib[$day]=$(du -cb "$work/out/"*.ra? | awk 'END { printf "%.1f", $1 / 1048576 }')
  out_lines[$day]=$(cat "$work/out/"*.ra? | wc -l)
  [ "$day" = moments ] && moments_raw_bytes=$(cat "$work/out/"*.raw | wc -c)
  # The moments day's wind file, for kelvane-netcdf on the text.
  [ "$day" = moments ] && cat "$work/out/"*.raw >"$work/moments_text.raw"
done
# The moments day's wind records, from the converter's echo lines.
fresh_out
moments_wind_records=$(cd "$work/out" && "$kelvane" "${day_file[moments]}" "$work/in/moments" </dev/null | grep -c '^WIND:')
netcdf_bytes=n/a
if [ -n "$netcdf" ]; then
  say "warm-up: kelvane-netcdf on the moments day"
  convert_netcdf moments >/dev/null
  netcdf_peak_mib=n/a
  if [ "$have_time" = 1 ]; then
    rm -rf "$work/nc"
    /usr/bin/time -f %M -o "$work/peak.kib" "$netcdf" -q -o "$work/nc" "$work/in/moments/${day_file[moments]}"
    netcdf_peak_mib=$(awk '{ printf "%.2f", $1 / 1024 }' "$work/peak.kib")
  fi
  netcdf_bytes=$(cat "$work/nc/"*.nc | wc -c)
  say "warm-up: kelvane-netcdf --winds on the moments day"
  convert_netcdf_winds moments >/dev/null
  say "warm-up: kelvane-netcdf on the moments day's text"
  convert_text_netcdf >/dev/null
fi

# ---------------------------------------------------------------- rounds
for ((round = 1; round <= rounds; ++round)); do
  for day in "${day_names[@]}"; do
    say "round $round/$rounds: $day"
    sample "${day}_ms" "$(convert_day "$day")"
    sample "${day}_output_cat_ms" "$(cat_outputs)"
    sample "${day}_input_cat_ms" "$(time_ms cat "$work/in/$day/${day_file[$day]}")"
    value=$(peak_mib "$day")
    [ "$value" != n/a ] && sample "${day}_peak_mib" "$value"
  done
  if [ -n "$netcdf" ]; then
    say "round $round/$rounds: kelvane-netcdf on the moments day"
    sample moments_netcdf_ms "$(convert_netcdf moments)"
    sample moments_netcdf_winds_ms "$(convert_netcdf_winds moments)"
    say "round $round/$rounds: kelvane-netcdf on the moments day's text"
    sample moments_text_netcdf_ms "$(convert_text_netcdf)"
  fi
  if [ "$have_strace" = 1 ]; then
    say "round $round/$rounds: beam index write-back"
    value=$(write_back_ms moments)
    [ "$value" != n/a ] && sample beam_write_back_ms "$value"
  fi
  say "round $round/$rounds: writes in place"
  sample beam_write_back_floor_ms "$(write_back_floor_ms)"
  say "round $round/$rounds: height lines"
  read -r fast slow < <(height_lines)
  sample height_line_ns "$fast"
  sample height_line_snprintf_ns "$slow"
  say "round $round/$rounds: noise columns"
  read -r memo direct < <(noise_columns)
  sample noise_columns_memo_ns "$memo"
  sample noise_columns_direct_ns "$direct"
done
[ -t 2 ] && printf '\r%70s\r' '' >&2

# ---------------------------------------------------------------- report
declare -A figure=()
report() {
  figure[$1]=$2
  printf '%s: %s\n' "$1" "$2"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }
difference() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a") print "n/a"; else printf "%.2f", a - b }'; }

report rounds "$rounds"
report cores "$cores"
for day in moments spectra; do
  report "${day}_input_mib" "$(du -b "$work/in/$day/${day_file[$day]}" | awk '{ printf "%.1f", $1 / 1048576 }')"
  report "${day}_output_mib" "${out_mib[$day]}"
  report "${day}_output_lines" "${out_lines[$day]}"
  report "${day}_ms" "$(median "${day}_ms")"
  report "${day}_input_cat_ms" "$(median "${day}_input_cat_ms")"
  report "${day}_output_cat_ms" "$(median "${day}_output_cat_ms")"
done
report moments_ns_per_output_line \
  "$(awk -v ms="${figure[moments_ms]}" -v n="${out_lines[moments]}" 'BEGIN { printf "%.0f", ms * 1e6 / n }')"
report moments_floor_ms \
  "$(awk -v a="${figure[moments_input_cat_ms]}" -v b="${figure[moments_output_cat_ms]}" 'BEGIN { printf "%.3f", a + b }')"
report moments_floor_ratio "$(ratio "${figure[moments_ms]}" "${figure[moments_floor_ms]}")"
report spectra_cat_ratio "$(ratio "${figure[spectra_ms]}" "${figure[spectra_input_cat_ms]}")"

for day in moments spectra; do
  report "${day}_4x_ms" "$(median "${day}_4x_ms")"
  report "${day}_linearity_ratio" "$(ratio "${figure[${day}_4x_ms]}" "${figure[${day}_ms]}")"
  report "${day}_start_ms" "$(median "${day}_start_ms")"
  report "${day}_linearity_net_ratio" "$(ratio "$(difference "${figure[${day}_4x_ms]}" "${figure[${day}_start_ms]}")" \
    "$(difference "${figure[${day}_ms]}" "${figure[${day}_start_ms]}")")"
  report "${day}_peak_mib" "$(median "${day}_peak_mib")"
  report "${day}_4x_peak_mib" "$(median "${day}_4x_peak_mib")"
  report "${day}_peak_growth_mib" "$(difference "${figure[${day}_4x_peak_mib]}" "${figure[${day}_peak_mib]}")"
done

report beam_write_back_ms "$(median beam_write_back_ms)"
report beam_write_back_share "$(ratio "${figure[beam_write_back_ms]}" "${figure[moments_ms]}")"
report moments_wind_records "$moments_wind_records"
report beam_write_back_floor_ms "$(median beam_write_back_floor_ms)"
report beam_write_back_floor_ratio "$(ratio "${figure[beam_write_back_ms]}" "${figure[beam_write_back_floor_ms]}")"
report beam_write_back_floor_share "$(ratio "${figure[beam_write_back_floor_ms]}" "${figure[moments_ms]}")"

report moments_netcdf_ms "$(median moments_netcdf_ms)"
report moments_netcdf_time_ratio "$(ratio "${figure[moments_netcdf_ms]}" "${figure[moments_ms]}")"
report moments_netcdf_winds_ms "$(median moments_netcdf_winds_ms)"
report moments_netcdf_winds_ratio "$(ratio "${figure[moments_netcdf_winds_ms]}" "${figure[moments_netcdf_ms]}")"
report moments_netcdf_peak_mib "${netcdf_peak_mib:-n/a}"
report moments_netcdf_mib "$(awk -v b="$netcdf_bytes" 'BEGIN { if (b == "n/a") print b; else printf "%.1f", b / 1048576 }')"
report moments_netcdf_size_ratio \
  "$(awk -v a="$netcdf_bytes" -v b="$moments_raw_bytes" 'BEGIN { if (a == "n/a") print a; else printf "%.3f", a / b }')"
report moments_text_mib "$(du -b "$work/moments_text.raw" | awk '{ printf "%.1f", $1 / 1048576 }')"
report moments_text_netcdf_ms "$(median moments_text_netcdf_ms)"
report moments_text_netcdf_ratio "$(ratio "${figure[moments_text_netcdf_ms]}" "${figure[moments_netcdf_ms]}")"

report height_line_ns "$(median height_line_ns)"
report height_line_snprintf_ns "$(median height_line_snprintf_ns)"
report height_line_snprintf_ratio "$(ratio "${figure[height_line_snprintf_ns]}" "${figure[height_line_ns]}")"
report noise_columns_memo_ns "$(median noise_columns_memo_ns)"
report noise_columns_direct_ns "$(median noise_columns_direct_ns)"
report noise_columns_memo_ratio "$(ratio "${figure[noise_columns_direct_ns]}" "${figure[noise_columns_memo_ns]}")"

# ---------------------------------------------------------------- targets
# figure, lowest allowed, highest allowed ("-" for no bound).
targets=(
  "moments_floor_ratio - 3"
  "spectra_cat_ratio - 1.5"
  "moments_peak_mib - 16"
  "moments_4x_peak_mib - 16"
  "moments_peak_growth_mib - 1"
  "spectra_peak_mib - 16"
  "spectra_4x_peak_mib - 16"
  "spectra_peak_growth_mib - 1"
  "moments_linearity_net_ratio 3.5 4.5"
  "spectra_linearity_net_ratio 3.5 4.5"
  "beam_write_back_share - 0.10"
  "moments_netcdf_time_ratio - 3"
  "moments_netcdf_size_ratio - 0.3333"
  "moments_netcdf_winds_ratio - 1.2"
  "moments_text_netcdf_ratio - 2"
)
met=0
for target in "${targets[@]}"; do
  read -r name low high <<<"$target"
  verdict=$(awk -v v="${figure[$name]}" -v lo="$low" -v hi="$high" 'BEGIN {
    if (v == "n/a") { print "unknown"; exit }
    ok = (lo == "-" || v + 0 >= lo + 0) && (hi == "-" || v + 0 <= hi + 0)
    print ok ? "yes" : "no" }')
  [ "$verdict" = yes ] && met=$((met + 1))
  report "meets_$name" "$verdict"
done
report targets_met "$met/${#targets[@]}"
