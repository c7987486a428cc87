# Sourced by the set-up scripts: installs the Debian packages that are
# missing, with apt-get, when run as root; otherwise names them and stops.
# shellcheck shell=bash

install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "missing packages: ${missing[*]} (no apt-get here: install them by hand)" >&2
    return 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# What building every program and running the tests needs. kelvane itself
# needs only the compiler and CMake; the netCDF packages serve kelvane-netcdf
# and its tests (xarray is the client test's, for /usr/bin/python3, with dask
# for the join test's open_mfdataset; nco's ncrcat joins the files too;
# libudunits2-0 and python3-future serve the CF checker; HDF5, zlib and
# pkg-config kelvane-netcdf's own deflate of whole chunks), and parallel runs
# the archive script's sites side by side; groff renders the manual pages
# for their test.
kelvane_build_packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev parallel
                        libnetcdf-dev netcdf-bin libhdf5-dev zlib1g-dev pkg-config
                        python3-xarray python3-netcdf4 python3-dask nco libudunits2-0
                        python3-future groff-base)
# libpng draws kelvane-quicklook's pictures; Debian's chromium opens its page
# headless in the browser test.
kelvane_build_packages+=(libpng-dev chromium)
