"""A real client reads kelvane-netcdf's files: the sample day is written
with a station position, and xarray (with the netCDF4 engine) must see the
dimensions, decode the times as UTC instants of the sample day, find the
station coordinates and give the values the sample generator put in.

Usage: xarray_client_test.py KELVANE_NETCDF MAKE_SAMPLE_DAY
Prints 'N passed, N failed' and exits non-zero when a check fails.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

checks = {"passed": 0, "failed": 0}


def check(condition, what):
    if condition:
        checks["passed"] += 1
    else:
        checks["failed"] += 1
        print("FAILED: " + what)


def main():
    exporter, sample_tool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kelvane-xarray-") as scratch:
        subprocess.run([sample_tool, os.path.join(scratch, "input")], check=True, stdout=subprocess.DEVNULL)
        out = os.path.join(scratch, "nc")
        subprocess.run([exporter, "-q", "--latitude", "40.5", "--longitude", "-104.75", "--altitude", "1580",
                        "-o", out, os.path.join(scratch, "input", "d03045a.mom")], check=True)
        names = sorted(os.listdir(out))
        check(names == ["kestrel_ridge_test_site_20030214_rass_m2.nc",
                        "kestrel_ridge_test_site_20030214_wind_m0.nc",
                        "kestrel_ridge_test_site_20030214_wind_m1.nc",
                        "kestrel_ridge_test_site_20030214_wind_m1_2.nc"], "file names: %s" % names)
        total = 0
        day_start = np.datetime64("2003-02-14T00:00:00")
        day_end = np.datetime64("2003-02-15T00:00:00")
        for name in names:
            with xr.open_dataset(os.path.join(out, name), engine="netcdf4") as ds:
                n = ds.sizes["time"]
                total += n
                check(ds.attrs["Conventions"] == "CF-1.8", name + ": Conventions")
                check(ds.attrs["featureType"] == "timeSeriesProfile", name + ": featureType")
                check(set(ds["VEL"].dims) == {"time", "range"}, name + ": VEL dimensions")
                check(ds["time"].dtype.kind == "M", name + ": times decode to datetime64")
                times = ds["time"].values
                check(bool((times >= day_start).all() and (times < day_end).all()), name + ": times within the day")
                check(bool((np.diff(times) > np.timedelta64(0, "s")).all()), name + ": times increase")
                # A dwell lasts 30 s and the radar steps through eleven beams.
                seconds = (times - day_start) / np.timedelta64(1, "s")
                check(bool((seconds % 30 == 0).all()), name + ": times on the 30 s dwell grid")
                check(float(ds["lat"]) == 40.5 and float(ds["lon"]) == -104.75, name + ": station position")
                check(float(ds["station_altitude"]) == 1580.0, name + ": station altitude")
                check(ds["station_name"].astype(str).item().strip() == "Kestrel Ridge Test Site"
                      or bytes(ds["station_name"].values).decode().strip() == "Kestrel Ridge Test Site",
                      name + ": station name")
                check(ds["height"].attrs.get("axis") == "Z", name + ": height is the Z axis")
                vel = ds["VEL"].values
                check(bool(np.isfinite(vel).all()), name + ": every velocity present")
                check(bool(np.isfinite(ds["SNR"].values).all()), name + ": every SNR present")
                noise = ds["NOISE"].values
                check(bool((noise > 0).all()), name + ": noise is linear and positive")
                # The low mode's gates: 750 ns to the first gate and 400 ns
                # apart, 0.15 m per ns, projected on 66.5 or 90 degrees.
                if name.endswith("wind_m0.nc"):
                    h = ds["height"].values
                    el = ds["elevation"].values
                    vertical = np.isclose(el, 90.0)
                    check(bool(np.isclose(el[~vertical], 66.5).all()), name + ": oblique elevation 66.5")
                    check(bool((h[vertical, 0] == 112).all() and (h[~vertical, 0] == 103).all()),
                          name + ": first gate heights")
                    check(bool((h[vertical, 1] - h[vertical, 0] == 60).all()), name + ": vertical gate spacing")
                    check(ds.sizes["range"] == 36, name + ": 36 gates")
                    check(float(ds["radar_frequency"][0]) == 915e6, name + ": radar frequency in Hz")
                    check(math.isclose(float(ds["pulse_period"][0]), 40e-6), name + ": pulse period in s")
                if "_rass_" in name:
                    # The second moment set is the acoustic echo: the speed
                    # of sound, and the temperature it stands for in degrees C.
                    sound = ds["VEL_2"].values
                    check(bool(((sound > 300) & (sound < 350)).all()), name + ": speed of sound")
                    temperature = ds["AUX_2"].values
                    check(bool(((temperature > -60) & (temperature < 20)).all()), name + ": RASS temperatures")
                    check(int(ds["n_spectral_points"][0]) == 2048, name + ": 2048 spectral points")
        check(total == 2880, "dwells in all files: %d, expected one per 30 s" % total)
    print("%d passed, %d failed" % (checks["passed"], checks["failed"]))
    return 1 if checks["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
