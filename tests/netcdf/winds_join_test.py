"""The winds files of two days of one site join as a user joins them, with
xarray.open_mfdataset(..., combine="by_coords"): for each wind mode the
joined periods are those of both days in increasing time, with their
bounds, on the same heights and beams, and each day's values are kept.

The days are make_sample_day's 2003-02-14 and 2003-02-15, given to one run
of kelvane-netcdf --winds=60 with the second day first. Where ncrcat is
there, its join along time holds the same periods.

Usage: winds_join_test.py KELVANE_NETCDF MAKE_SAMPLE_DAY
Prints each failed check and 'N passed, N failed'; exits 1 when a check
fails, 77 (skipped) without xarray, netCDF4 or dask.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

try:
    import numpy as np
    import xarray as xr
    import netCDF4  # noqa: F401  (the engine xarray opens the files with)
    import dask  # noqa: F401  (open_mfdataset's arrays)
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(SKIPPED)

checks = {"passed": 0, "failed": 0}


def check(condition, what):
    if condition:
        checks["passed"] += 1
    else:
        checks["failed"] += 1
        print("FAILED: " + what)
    return condition


NAME = re.compile(r"^(?P<site>.+)_(?P<date>\d{8})_winds_(?P<mode>m\d+(?:_\d+)?)\.nc$")


def main():
    exporter, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kelvane-winds-join.") as scratch:
        inputs = os.path.join(scratch, "input")
        for date in ("2003-02-14", "2003-02-15"):
            subprocess.run([sample, "--records", "1440", "--date", date, inputs], check=True,
                           stdout=subprocess.DEVNULL)
        out = os.path.join(scratch, "nc")
        run = subprocess.run([exporter, "-q", "--winds=60", "-o", out, os.path.join(inputs, "d03046a.mom"),
                              os.path.join(inputs, "d03045a.mom")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        if not check(run.returncode == 0, "kelvane-netcdf failed: " + run.stderr):
            return
        groups = {}
        for name in sorted(os.listdir(out)):
            m = NAME.match(name)
            if m:
                groups.setdefault(m.group("mode"), []).append(os.path.join(out, name))
        check(sorted(groups) == ["m0", "m1", "m1_2"], "winds files of modes m0, m1, m1_2: %s" % sorted(groups))
        for mode, files in sorted(groups.items()):
            check(len(files) == 2, "%s: a file per day, found %d" % (mode, len(files)))
            days = [xr.open_dataset(f) for f in files]
            joined = xr.open_mfdataset(files, combine="by_coords", data_vars="minimal", coords="minimal",
                                       compat="override")
            times = joined["time"].values
            check(len(times) == sum(d.sizes["time"] for d in days),
                  "%s: the join holds both days' periods" % mode)
            check(bool(np.all(np.diff(times) > np.timedelta64(0, "s"))), "%s: times strictly increase" % mode)
            check(len(times) == 24 or len(times) == 48, "%s: 12 or 24 hourly periods a day, %d in all" %
                  (mode, len(times)))
            bounds = joined["time_bounds"].values
            check(bool(np.all(bounds[:, 1] - bounds[:, 0] == np.timedelta64(3600, "s"))),
                  "%s: every period's bounds are an hour apart" % mode)
            check(bool(np.all(bounds[:, 0] < times) and np.all(times < bounds[:, 1])),
                  "%s: each time lies inside its bounds" % mode)
            check(bool(np.array_equal(joined["height"].values, days[0]["height"].values)),
                  "%s: both days on the same heights" % mode)
            check(joined["eastward_wind"].dims == ("time", "height"), "%s: eastward_wind(time, height)" % mode)
            check(joined["radial_velocity_consensus"].dims == ("time", "beam", "height"),
                  "%s: radial_velocity_consensus(time, beam, height)" % mode)
            start = 0
            for day in sorted(days, key=lambda d: d["time"].values[0]):
                n = day.sizes["time"]
                for variable in ("eastward_wind", "northward_wind", "upward_air_velocity", "n_dwells"):
                    check(bool(np.array_equal(joined[variable].values[start:start + n], day[variable].values,
                                              equal_nan=True)),
                          "%s: the join keeps the %s of the day from %s" % (mode, variable, day["time"].values[0]))
                start += n
            check(int(np.isfinite(joined["eastward_wind"].values).sum()) > 0, "%s: the join has winds" % mode)
            ncrcat = shutil.which("ncrcat")
            if ncrcat is not None:
                cat = os.path.join(scratch, "cat_%s.nc" % mode)
                ordered = sorted(files)
                r = subprocess.run([ncrcat, "-O"] + ordered + [cat], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
                if check(r.returncode == 0, "%s: ncrcat joins the files: %s" % (mode, r.stderr)):
                    with xr.open_dataset(cat) as catted:
                        check(bool(np.array_equal(catted["time"].values, times)),
                              "%s: ncrcat's join has the same periods" % mode)
                        check(bool(np.array_equal(catted["eastward_wind"].values,
                                                  joined["eastward_wind"].values, equal_nan=True)),
                              "%s: ncrcat's join has the same winds" % mode)
            for day in days:
                day.close()
            joined.close()


if __name__ == "__main__":
    main()
    print("%d passed, %d failed" % (checks["passed"], checks["failed"]))
    sys.exit(1 if checks["failed"] else 0)
