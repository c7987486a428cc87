#!/usr/bin/env bash
# Installs what the build needs when it is missing, builds every program,
# writes a sample day of profiler data into scratch/sample and runs each
# program on it: kelvane converts it there; kelvane-netcdf (where the netCDF
# library is found) writes the day's NetCDF files and its consensus winds
# into scratch/sample/netcdf and the header of one is shown, then converts
# kelvane's .raw and .rat files of the day into scratch/sample/netcdf-text
# and shows that both sets hold the same dwells and values to the text's
# precision; kelvane-quicklook (where libpng is found too) writes the day's
# page into scratch/sample/quicklook and prints its path; convert_archive.sh
# converts a one-site archive holding the day into scratch/sample/archive-out
# (and with --netcdf into scratch/sample/archive-nc).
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
      sed -n '/^ height =/,/;/p; /^ wind_speed =/,/;/p' | awk 'NR <= 12'  # reads all, so that no writer sees a closed pipe
  fi
  if grep -q '^KELVANE_QUICKLOOK_FOUND:INTERNAL=ON' ../../build/CMakeCache.txt 2>/dev/null; then
    (cd ../.. && cmake --build build -j"$(nproc)" --target kelvane-quicklook >/dev/null)
    echo
    echo "Quick-look page of the day (open it in a browser):"
    ../../build/kelvane-quicklook --overwrite -o quicklook netcdf/*.nc | sed "s|^|$PWD/|"
  fi

  # The same day from kelvane's text files. The text numbers each day's
  # modes as they first appear, so the high mode's change at noon is a mode
  # of its own there (m2) where the data file keeps its mode number (m1_2).
  ../../build/kelvane-netcdf -q --latitude 40.5 --longitude -104.75 --altitude 1580 -o netcdf-text \
    kes03045.raw kes03045.rat
  echo
  echo "NetCDF files from the text files in scratch/sample/netcdf-text:"
  ls -l netcdf-text
  if command -v ncdump >/dev/null; then
    # The values of variables of a file, one per line.
    values() { ncdump -p 9,17 -v "$2" "$1" | sed -e '1,/^data:/d' -e '/^}/d' | tr -s ' ,;=' '\n' | grep -E '^-?[0-9.]|nan|inf'; }
    dwells() { for f in "$@"; do ncdump -h "$f" | sed -n 's/.*UNLIMITED ; \/\/ (\([0-9]*\) currently).*/\1/p'; done | awk '{ n += $1 } END { print n }'; }
    agree=yes
    for kind in wind rass; do
      from_data=$(dwells netcdf/*_"$kind"_*.nc)
      from_text=$(dwells netcdf-text/*_"$kind"_*.nc)
      echo "$kind dwells: $from_data from the data file, $from_text from the text"
      [ "$from_data" = "$from_text" ] || agree=no
    done
    # The low wind mode (m0 in both sets) and the RASS mode, value by value:
    # times and heights equal, the moments within the text's 0.0005.
    for pair in wind_m0:wind_m0 rass_m2:rass_m0; do
      a=netcdf/kestrel_ridge_test_site_20030214_${pair%%:*}.nc
      b=netcdf-text/kestrel_ridge_test_site_20030214_${pair##*:}.nc
      for var in time height VEL SNR WIDTH; do
        verdict=$(paste <(values "$a" "$var") <(values "$b" "$var") | awk -v var="$var" '
          { n++; d = $1 - $2; if (d < 0) d = -d; if (d > 0.0005 + 1e-6 * ($1 < 0 ? -$1 : $1)) bad++ }
          END { printf "%s: %d values, %d differ beyond the printed precision\n", var, n, bad; exit (n == 0 || bad > 0) }') ||
          agree=no
        echo "  ${pair%%:*} / ${pair##*:} $verdict"
      done
    done
    [ "$agree" = yes ] && echo "(both NetCDF sets agree to the text's precision)" ||
      { echo "the NetCDF sets of the data file and of its text differ" >&2; exit 1; }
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

# The same archive into NetCDF, one kelvane-netcdf run per site and day.
if [ -x ../../build/kelvane-netcdf ]; then
  printf 'site_name,latitude,longitude,altitude\nKestrel Ridge Test Site,40.5,-104.75,1580\n' >stations.csv
  KELVANE_NETCDF_BIN=../../build/kelvane-netcdf ../../tools/convert_archive.sh --netcdf --stations stations.csv \
    archive archive-nc -j 1
  echo
  echo "NetCDF archive output in scratch/sample/archive-nc/sample_site:"
  ls -l archive-nc/sample_site
fi
