#!/usr/bin/env bash
# Builds the converter and the sample generator, writes a sample day of
# profiler data into scratch/sample and converts it there.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target kelvane make_sample_day
rm -rf scratch/sample
mkdir -p scratch/sample/input
./build/make_sample_day scratch/sample/input
cd scratch/sample
../../build/kelvane d03045a.mom input /v
echo
echo "Output in scratch/sample:"
ls -l ./*.raw ./*.rat
echo
echo "First lines of the wind file:"
head -n 8 ./*.raw
