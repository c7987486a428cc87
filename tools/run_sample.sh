#!/usr/bin/env bash
# Builds the converter and the sample generator, writes a sample day of
# profiler data into scratch/sample and converts it there. Where the netCDF
# library is found, it also writes the day's NetCDF files into
# scratch/sample/netcdf and shows the header of one of them.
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

if grep -q '^KELVANE_NETCDF_FOUND:INTERNAL=ON' ../../build/CMakeCache.txt 2>/dev/null; then
  (cd ../.. && cmake --build build -j"$(nproc)" --target kelvane-netcdf >/dev/null)
  ../../build/kelvane-netcdf -q --latitude 40.5 --longitude -104.75 --altitude 1580 -o netcdf input/d03045a.mom
  echo
  echo "NetCDF files in scratch/sample/netcdf:"
  ls -l netcdf
  if command -v ncdump >/dev/null; then
    echo
    echo "Header of the low wind mode's file:"
    ncdump -h netcdf/kestrel_ridge_test_site_20030214_wind_m0.nc
  fi
else
  echo
  echo "The netCDF library was not found: kelvane-netcdf is not built."
fi
