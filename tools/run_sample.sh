#!/usr/bin/env bash
# Installs what the build needs when it is missing, builds every program,
# writes a sample day of profiler data into scratch/sample and runs each
# program on it: kelvane converts it there; kelvane-netcdf (where the netCDF
# library is found) writes the day's NetCDF files and its consensus winds
# into scratch/sample/netcdf and the header of one is shown, and
# kelvane-quicklook (where libpng is found too) writes the day's page into
# scratch/sample/quicklook and prints its path; convert_archive.sh converts a one-site
# archive holding the day into scratch/sample/archive-out.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_missing_packages "${kelvane_build_packages[@]}"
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
  ../../build/kelvane-netcdf -q --winds --latitude 40.5 --longitude -104.75 --altitude 1580 -o netcdf input/d03045a.mom
  echo
  echo "NetCDF files in scratch/sample/netcdf:"
  ls -l netcdf
  if command -v ncdump >/dev/null; then
    echo
    echo "Header of the low wind mode's file:"
    ncdump -h netcdf/kestrel_ridge_test_site_20030214_wind_m0.nc
    echo
    echo "Consensus winds of the low wind mode: the heights, and the wind speed of 00:00-00:30 UTC (m/s):"
    ncdump -v height,wind_speed netcdf/kestrel_ridge_test_site_20030214_winds_m0.nc |
      sed -n '/^ height =/,/;/p; /^ wind_speed =/,/;/p' | head -n 12
  fi
  if grep -q '^KELVANE_QUICKLOOK_FOUND:INTERNAL=ON' ../../build/CMakeCache.txt 2>/dev/null; then
    (cd ../.. && cmake --build build -j"$(nproc)" --target kelvane-quicklook >/dev/null)
    echo
    echo "Quick-look page of the day (open it in a browser):"
    ../../build/kelvane-quicklook --overwrite -o quicklook netcdf/*.nc | sed "s|^|$PWD/|"
  fi
else
  echo
  echo "The netCDF library was not found: kelvane-netcdf is not built."
fi

# The archive script over a one-site archive that holds the sample day.
mkdir -p archive/sample_site
cp input/d03045a.mom input/h03045a.mom archive/sample_site/
KELVANE_BIN=../../build/kelvane ../../tools/convert_archive.sh archive archive-out -j 1
echo
echo "Archive output in scratch/sample/archive-out/sample_site:"
ls -l archive-out/sample_site
cmp archive-out/sample_site/kes03045.raw kes03045.raw && echo "(the same wind file as the direct conversion)"
