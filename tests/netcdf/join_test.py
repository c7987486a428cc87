"""Files of several days of one site join as a user joins them: with
xarray.open_mfdataset(..., combine="by_coords") and with ncrcat, for every
site, kind and mode, without hand work.

The inputs are days of two sites, given to one run of kelvane-netcdf
--spectra the way an archive gives them. The sample site's days come from
make_sample_day:
  - 2003-02-14, a moments file, given twice (first and last);
  - 2003-02-15, its moments file and its spectra file of the same dwells
    (moments first); the spectra day's RASS records carry no second moment
    set, so this day's RASS dwells differ in what they carry;
  - 2003-02-16, an 'a' file of the morning and a 'b' file of the whole day,
    which hold the same morning dwells.
A small site's days come from make_join_day and differ in what their
records carry, as one site's days do in the field:
  - 2004-07-01, met instruments 101 and 202 and dc power, given twice;
  - 2004-07-02, no met values, the second moment set, a moments file and a
    spectra file of the same dwells;
  - 2004-07-03, met instrument 303 only, an 'a' and a 'b' file that overlap.
Every file of one site and kind must have the same variables, types and
dimension names, every file of one site, kind and mode the same dimension
sizes; times strictly increase in each file and in every join; profile ids
are unique over a join; a join holds the sum of its files' dwells, which is
every dwell time that the inputs give when each is converted alone, each
once. The dwells of the days given with a spectra file carry spectra.

Usage: join_test.py KELVANE_NETCDF MAKE_SAMPLE_DAY MAKE_JOIN_DAY
Prints each failed check and 'N passed, N failed'; exits 1 when a check
fails, 77 (skipped) without xarray, netCDF4, dask or ncrcat.
"""
import collections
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

NCRCAT = shutil.which("ncrcat")
if NCRCAT is None:
    print("skipped: no ncrcat (Debian's nco)")
    sys.exit(SKIPPED)

checks = {"passed": 0, "failed": 0}


def check(condition, what):
    if condition:
        checks["passed"] += 1
    else:
        checks["failed"] += 1
        print("FAILED: " + what)
    return condition


# site_YYYYMMDD_kind_mMODE[_PART].nc
NAME = re.compile(r"^(?P<site>.+)_(?P<date>\d{8})_(?P<kind>wind|rass)_(?P<mode>m\d+(?:_\d+)?)\.nc$")

# The days: the data file each writes, the tool ("sample" or "join") and its
# options. Every day of one site has the same modes and spectral points, so
# that every file of one site, kind and mode has the same shape.
SAMPLE = ["--records", "240", "--points", "32"]
DAYS = {
    "d03045a.mom": ("sample", SAMPLE + ["--date", "2003-02-14"]),
    "d03046a.mom": ("sample", SAMPLE + ["--date", "2003-02-15"]),
    "d03046a.spc": ("sample", SAMPLE + ["--date", "2003-02-15", "--spectra"]),
    # 120 dwells 360 s apart: the morning, which the b file holds too.
    "d03047a.mom": ("sample", SAMPLE + ["--date", "2003-02-16", "--letter", "a", "--records", "120",
                                        "--dwell", "360"]),
    "d03047b.mom": ("sample", SAMPLE + ["--date", "2003-02-16", "--letter", "b", "--dwell", "360"]),
    "d04183a.mom": ("join", ["--date", "2004-07-01", "--met", "101,202", "--dc-power"]),
    "d04184a.mom": ("join", ["--date", "2004-07-02", "--second-set"]),
    "d04184a.spc": ("join", ["--date", "2004-07-02", "--second-set", "--spectra"]),
    # Dwells 0 to 13 and 8 to 23.
    "d04185a.mom": ("join", ["--date", "2004-07-03", "--met", "303", "--letter", "a", "--count", "14"]),
    "d04185b.mom": ("join", ["--date", "2004-07-03", "--met", "303", "--letter", "b", "--first", "8",
                             "--count", "16"]),
}
INPUTS = ["d03045a.mom", "d04183a.mom", "d03046a.mom", "d03046a.spc", "d04184a.mom", "d04184a.spc",
          "d03047a.mom", "d03047b.mom", "d04185a.mom", "d04185b.mom", "d03045a.mom", "d04183a.mom"]
SPECTRA_DATES = {"20030215", "20040702"}
DAYS_PER_SITE = 3


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def output_groups(folder):
    """The files of a folder by (site, kind, mode), each list in date order."""
    groups = collections.defaultdict(list)
    for name in sorted(os.listdir(folder)):
        m = NAME.match(name)
        if check(m is not None, "%s: an output name of the form site_date_kind_mode.nc" % name):
            groups[(m.group("site"), m.group("kind"), m.group("mode"))].append(os.path.join(folder, name))
    return groups


def times_of(path):
    """The file's times as seconds since 1970 (int64), decoded from its units."""
    with xr.open_dataset(path, engine="netcdf4") as ds:
        return ds["time"].values.astype("datetime64[s]").astype(np.int64)


def strictly_increasing(values):
    return bool((np.diff(values) > 0).all())


def first_repeats(values, count=3):
    seen, repeats = set(), []
    for v in values.tolist():
        if v in seen and v not in repeats:
            repeats.append(v)
        seen.add(v)
    return repeats[:count]


def schema_of(path):
    """Each variable's type and dimension names, and each dimension's size
    (the time dimension's size left out)."""
    with xr.open_dataset(path, engine="netcdf4", decode_cf=False) as ds:
        variables = {name: (str(v.dtype), v.dims) for name, v in ds.variables.items()}
        sizes = {name: size for name, size in ds.sizes.items() if name != "time"}
    return variables, sizes


def describe_difference(a, b):
    only_a = sorted(set(a) - set(b))
    only_b = sorted(set(b) - set(a))
    differ = sorted(k for k in set(a) & set(b) if a[k] != b[k])
    parts = []
    if only_a:
        parts.append("only in the first: %s" % ", ".join(only_a))
    if only_b:
        parts.append("only in the second: %s" % ", ".join(only_b))
    if differ:
        parts.append("different: %s" % ", ".join("%s %s / %s" % (k, a[k], b[k]) for k in differ))
    return "; ".join(parts)


def check_same_schema(groups):
    """Within a site and kind, the same variables with the same types and
    dimension names; within a site, kind and mode, the same dimension sizes
    too."""
    by_kind = collections.defaultdict(list)
    for (site, kind, _mode), files in sorted(groups.items()):
        by_kind[(site, kind)].extend(files)
    for (site, kind), files in sorted(by_kind.items()):
        first_vars, _ = schema_of(files[0])
        for path in files[1:]:
            variables, _ = schema_of(path)
            check(variables == first_vars, "%s %s files: %s and %s do not have the same variables: %s"
                  % (site, kind, os.path.basename(files[0]), os.path.basename(path),
                     describe_difference(first_vars, variables)))
    for key, files in sorted(groups.items()):
        _, first_sizes = schema_of(files[0])
        for path in files[1:]:
            _, sizes = schema_of(path)
            check(sizes == first_sizes, "%s %s %s: %s and %s have other dimension sizes: %s"
                  % (key + (os.path.basename(files[0]), os.path.basename(path),
                            describe_difference(first_sizes, sizes))))


def expected_times(scratch, exporter, input_dir):
    """Every dwell time that the inputs give, by (kind, mode): each distinct
    input converted on its own, and the times of all of them together."""
    expected = collections.defaultdict(set)
    for k, name in enumerate(sorted(set(INPUTS))):
        out = os.path.join(scratch, "alone-%d" % k)
        r = run([exporter, "-q", "-o", out, os.path.join(input_dir, name)])
        if not check(r.returncode == 0, "%s converted alone: status %d: %s" % (name, r.returncode, r.stderr)):
            continue
        for key, files in output_groups(out).items():
            for path in files:
                expected[key].update(times_of(path).tolist())
    return expected


def check_join(key, files, expected, scratch):
    label = "%s %s %s" % key
    names = ", ".join(os.path.basename(f) for f in files)
    counts = []
    all_ids = []
    all_vars = set()
    for path in files:
        t = times_of(path)
        counts.append(len(t))
        check(strictly_increasing(t), "%s: time does not strictly increase (repeated: %s)"
              % (os.path.basename(path), first_repeats(t)))
        with xr.open_dataset(path, engine="netcdf4") as ds:
            all_vars.update(ds.variables)
            if "profile" in ds.variables:
                all_ids.extend(ds["profile"].values.tolist())
    total = sum(counts)
    check(total == len(expected), "%s: the files hold %d dwells, the inputs give %d dwell times"
          % (label, total, len(expected)))
    ids = np.array(all_ids)
    check(len(ids) == total and len(np.unique(ids)) == total,
          "%s: profile ids not unique over %s (%d ids, %d distinct; repeated: %s)"
          % (label, names, len(ids), len(np.unique(ids)), first_repeats(ids)))

    # xarray joins the files by their time coordinate.
    try:
        with xr.open_mfdataset(files, combine="by_coords", engine="netcdf4") as ds:
            t = ds["time"].values.astype("datetime64[s]").astype(np.int64)
            check(len(t) == total, "%s: open_mfdataset holds %d dwells, the files %d" % (label, len(t), total))
            check(strictly_increasing(t), "%s: open_mfdataset's time does not strictly increase" % label)
            check(set(t.tolist()) == expected, "%s: open_mfdataset's times are not the inputs' dwell times" % label)
            missing = sorted(all_vars - set(ds.variables))
            check(not missing, "%s: open_mfdataset dropped %s" % (label, ", ".join(missing)))
    except Exception as e:  # noqa: BLE001  (any failure to join is the finding)
        check(False, "%s: xarray.open_mfdataset(%s, combine='by_coords') fails: %s: %s"
              % (label, names, type(e).__name__, e))

    # ncrcat joins them along the record dimension.
    joined = os.path.join(scratch, "joined_%s_%s_%s.nc" % key)
    r = run([NCRCAT, "-O"] + files + [joined])
    if not check(r.returncode == 0, "%s: ncrcat %s fails (status %d): %s"
                 % (label, names, r.returncode, (r.stderr + r.stdout).strip())):
        return
    with xr.open_dataset(joined, engine="netcdf4") as ds:
        t = ds["time"].values.astype("datetime64[s]").astype(np.int64)
        check(len(t) == total, "%s: ncrcat's join holds %d dwells, the files %d" % (label, len(t), total))
        check(strictly_increasing(t), "%s: ncrcat's join: time does not strictly increase" % label)
        missing = sorted(all_vars - set(ds.variables))
        check(not missing, "%s: ncrcat's join dropped %s" % (label, ", ".join(missing)))
        if "profile" in ds.variables:
            p = ds["profile"].values
            check(len(np.unique(p)) == len(p), "%s: ncrcat's join: profile ids not unique (repeated: %s)"
                  % (label, first_repeats(p)))


def check_spectra(groups):
    """The days given as a moments file and a spectra file: each dwell once,
    with the spectra file's spectra, although its moments came first."""
    for _key, files in sorted(groups.items()):
        for path in files:
            if NAME.match(os.path.basename(path)).group("date") not in SPECTRA_DATES:
                continue
            with xr.open_dataset(path, engine="netcdf4") as ds:
                if not check("spectrum" in ds.variables, "%s: no spectrum" % os.path.basename(path)):
                    continue
                s = ds["spectrum"].values
                present = np.isfinite(s).reshape(s.shape[0], -1).any(axis=1)
                check(bool(present.all()), "%s: %d of %d dwells without their spectra"
                      % (os.path.basename(path), int((~present).sum()), len(present)))


def main():
    exporter = sys.argv[1]
    tools = {"sample": sys.argv[2], "join": sys.argv[3]}
    with tempfile.TemporaryDirectory(prefix="kelvane-join-") as scratch:
        input_dir = os.path.join(scratch, "input")
        for name, (tool, options) in DAYS.items():
            r = run([tools[tool]] + options + [input_dir])
            if r.returncode != 0 or not os.path.exists(os.path.join(input_dir, name)):
                print("FAILED: %s %s: %s" % (tools[tool], " ".join(options), r.stderr))
                return 1
        out = os.path.join(scratch, "nc")
        r = run([exporter, "--spectra", "-o", out] + [os.path.join(input_dir, n) for n in INPUTS])
        if not check(r.returncode == 0, "kelvane-netcdf over every input: status %d: %s"
                     % (r.returncode, r.stderr)):
            return 1
        groups = output_groups(out)
        check({(site, kind) for site, kind, _m in groups} == {("kestrel_ridge_test_site", "wind"),
                                                               ("kestrel_ridge_test_site", "rass"),
                                                               ("join_test_site", "wind")},
              "the sites and kinds written: %s" % sorted(groups))
        check(all(len(files) == DAYS_PER_SITE for key, files in groups.items() if key[2] != "m1_2"),
              "every site, kind and mode on each of its days: %s"
              % {" ".join(k): [os.path.basename(f) for f in v] for k, v in sorted(groups.items())})
        expected = expected_times(scratch, exporter, input_dir)
        check(set(expected) == set(groups), "the same sites, kinds and modes as the inputs converted alone")
        check_same_schema(groups)
        for key, files in sorted(groups.items()):
            check_join(key, files, expected.get(key, set()), scratch)
        check_spectra(groups)
    print("%d passed, %d failed" % (checks["passed"], checks["failed"]))
    return 1 if checks["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
