// Inputs that hold the same dwells: one file given twice, a day's "a" and
// "b" files that overlap, a day's moments and spectra files. Every file
// kelvane-netcdf writes holds one dwell per time, in increasing time; the
// dwells left out are counted in a warning on standard error and in the
// file's input_warnings attribute, and --strict fails the run on it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "netcdf_fixture_days.h"
#include "netcdf_reading.h"
#include "netcdf_runs.h"
#include "small_disk.h"

namespace {

using nc_runs::run_netcdf;
using nc_runs::netcdf_names;
using nc_runs::has;

// The whole file as ncdump prints it, without what names the run (the
// library's provenance, history, the inputs and their warnings) and, where
// asked, without the values of profile, which number the dwells in the
// order they were written.
std::string dump(const std::string& path, bool with_profile = true) {
    const e2e::run_result r = e2e::run_program(KELVANE_NCDUMP, {path}, {"."});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string out;
    bool in_profile = false;
    for (std::string line; std::getline(in, line);) {
        if (!with_profile && line.rfind(" profile = ", 0) == 0) in_profile = true;
        const bool skipped = in_profile || has(line, ":_NCProperties") || has(line, ":history = ") ||
                             has(line, ":input_files = ") || has(line, ":input_warnings = ");
        if (in_profile && line.ends_with(";")) in_profile = false;
        if (!skipped) out += line + "\n";
    }
    return out;
}

// Two dumps, which are large: on a difference, the first line that differs.
void expect_same_dump(const std::string& actual, const std::string& expected, const std::string& what) {
    if (actual == expected) return;
    std::istringstream a(actual), e(expected);
    std::string line_a, line_e;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, line_a));
        const bool more_e = static_cast<bool>(std::getline(e, line_e));
        if (!more_a && !more_e) break;
        if (more_a != more_e || line_a != line_e) {
            ADD_FAILURE() << what << ": line " << line << " is\n  " << (more_a ? line_a : "<end>") << "\nnot\n  "
                          << (more_e ? line_e : "<end>");
            return;
        }
    }
}

std::string repeat_warning(std::size_t dropped, bool spectra) {
    return std::to_string(dropped) + (dropped == 1 ? " dwell repeats" : " dwells repeat") +
           " a time already in the file; dropped, keeping the first dwell of each time" +
           (spectra ? " that carries spectra, else the first" : "");
}

void expect_increasing_and_unique(const std::string& path) {
    const nc_read::dataset nc(path);
    const std::vector<double> time = nc.doubles("time");
    for (std::size_t k = 1; k < time.size(); ++k) ASSERT_LT(time[k - 1], time[k]) << path << " row " << k;
    const std::vector<double> profile = nc.doubles("profile");
    EXPECT_EQ(std::set<double>(profile.begin(), profile.end()).size(), profile.size()) << path;
}

TEST(NetcdfRepeatedDwells, AFileGivenTwiceGivesTheFileOfItAloneAndSaysHowManyDwellsWereDropped) {
    e2e::scratch_area area("nc-twice");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()}).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "-o", "once", "input/d03045a.mom"}, area.root()).status, 0);
    const e2e::run_result twice = run_netcdf({"-o", "twice", "input/d03045a.mom", "input/d03045a.mom"}, area.root());
    ASSERT_EQ(twice.status, 0) << twice.err;

    const std::vector<std::string> names = netcdf_names(area.path("once"));
    ASSERT_EQ(names.size(), 4u);
    ASSERT_EQ(netcdf_names(area.path("twice")), names);
    for (const std::string& name : names) {
        expect_same_dump(dump(area.path("twice/" + name)), dump(area.path("once/" + name)), name);
        const std::size_t dwells = nc_read::dataset(area.path("once/" + name)).dimension("time");
        const nc_read::dataset nc(area.path("twice/" + name));
        EXPECT_EQ(nc.text("", "input_warnings"), repeat_warning(dwells, false)) << name;
        EXPECT_TRUE(has(twice.err, "kelvane-netcdf: warning: twice/" + name + ": " + repeat_warning(dwells, false) +
                                       "\n"))
            << twice.err;
    }
    EXPECT_EQ(e2e::list_dir(area.path("twice")), names) << "a temporary is left";

    // -q keeps the warnings off standard error, not out of the files.
    const e2e::run_result quiet =
        run_netcdf({"-q", "-o", "quiet", "input/d03045a.mom", "input/d03045a.mom"}, area.root());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(netcdf_names(area.path("quiet")), names);

    // With --strict the dropped dwells fail the run, and no file is left.
    const e2e::run_result strict =
        run_netcdf({"-q", "--strict", "-o", "strict", "input/d03045a.mom", "input/d03045a.mom"}, area.root());
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(has(strict.err, "dwells repeat a time already in the file")) << strict.err;
    EXPECT_TRUE(has(strict.err, "warnings fail the run with --strict")) << strict.err;
    EXPECT_EQ(e2e::list_dir(area.path("strict")), std::vector<std::string>{});
}

// A day's "a" file, 00:00:00 to 00:04:30, and its "b" file from 00:03:00 to
// 00:07:30, whose dwells have other values: four times are in both. Each
// input order gives one file of 16 dwells in increasing time, the dwells of
// the four common times from the input given first.
TEST(NetcdfRepeatedDwells, AnOverlappingPairInEitherOrderGivesEveryDwellOnceInIncreasingTime) {
    e2e::scratch_area area("nc-overlap");
    const fixture::site_desc site = e2e::five_beam_site(3);
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    const auto write = [&](const std::string& name, int first, int last, int value) {
        fixture::data_file data;
        for (int k = first; k <= last; ++k) {
            fixture::record_desc r;
            r.type_code = 1100;
            r.header_offset = offset;
            r.time = fixture::utc_seconds(2003, 2, 14, 0, 0, 30 * k);
            r.beam = static_cast<std::int16_t>(k % 5);
            r.coherent_integrations = site.modes[0].coherent_integrations;
            r.mode_count = site.modes[0].mode_count;
            for (int g = 0; g < 3; ++g)
                fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(value + 10 * k + g), 300,
                                                                   static_cast<std::int16_t>(1000 - 10 * k), 4000,
                                                                   std::nullopt});
            data.add_record(r);
        }
        e2e::write_day(area.path("input"), name, header, data);
    };
    write("d03045a.mom", 0, 9, 100);
    write("d03045b.mom", 6, 15, 500);
    const std::string file = "kestrel_ridge_20030214_wind_m0.nc";

    // What each input gives alone: its dwells by time, with their velocities.
    std::map<std::string, std::map<double, std::vector<float>>> alone;
    for (const std::string input : {"d03045a.mom", "d03045b.mom"}) {
        ASSERT_EQ(run_netcdf({"-q", "-o", "alone_" + input, "input/" + input}, area.root()).status, 0);
        const nc_read::dataset nc(area.path("alone_" + input + "/" + file));
        const std::vector<double> time = nc.doubles("time");
        const std::vector<float> vel = nc.floats("VEL");
        ASSERT_EQ(vel.size(), time.size() * 3);
        for (std::size_t k = 0; k < time.size(); ++k)
            alone[input][time[k]] = std::vector<float>(vel.begin() + 3 * k, vel.begin() + 3 * k + 3);
    }

    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"d03045a.mom", "d03045b.mom"}, {"d03045b.mom", "d03045a.mom"}}) {
        const std::string out = "merged_" + order[0];
        const e2e::run_result r = run_netcdf({"-o", out, "input/" + order[0], "input/" + order[1]}, area.root());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(netcdf_names(area.path(out)), std::vector<std::string>{file});
        expect_increasing_and_unique(area.path(out + "/" + file));

        std::map<double, std::vector<float>> expected = alone[order[0]];
        expected.insert(alone[order[1]].begin(), alone[order[1]].end());  // keeps the first input's
        std::vector<double> times;
        std::vector<float> vel;
        for (const auto& [t, v] : expected) {
            times.push_back(t);
            vel.insert(vel.end(), v.begin(), v.end());
        }
        const nc_read::dataset nc(area.path(out + "/" + file));
        EXPECT_EQ(nc.doubles("time").size(), 16u) << order[0];
        EXPECT_EQ(nc.doubles("time"), times) << order[0];
        EXPECT_EQ(nc.floats("VEL"), vel) << order[0];
        EXPECT_EQ(nc.text("", "time_coverage_start"), "2003-02-14T00:00:00Z");
        EXPECT_EQ(nc.text("", "time_coverage_end"), "2003-02-14T00:07:30Z");
        EXPECT_EQ(nc.text("", "input_files"), area.path("input/" + order[0]).substr(area.root().size() + 1) + " " +
                                                  area.path("input/" + order[1]).substr(area.root().size() + 1));
        EXPECT_EQ(nc.text("", "input_warnings"), repeat_warning(4, false)) << order[0];
        EXPECT_TRUE(has(r.err, out + "/" + file + ": " + repeat_warning(4, false))) << r.err;
    }
}

// The moments and the spectra file of one day hold the same dwells. Given
// together, in either order, each dwell is in the files once: with
// --spectra the spectra file's, with its spectra, as from the spectra file
// alone; without, the first input's, as from that input alone.
TEST(NetcdfRepeatedDwells, TheMomentsAndSpectraFilesOfADayGiveEachDwellOnce) {
    e2e::scratch_area area("nc-mom-spc");
    // A small day; its RASS spectra are still large.
    const std::vector<std::string> day = {"--records", "120", "--heights", "6", "--points", "16"};
    for (const bool spectra : {false, true}) {
        std::vector<std::string> made = day;
        if (spectra) made.push_back("--spectra");
        made.push_back("input");
        ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, made, {area.root()}).status, 0);
    }
    const std::string mom = "input/d03045a.mom", spc = "input/d03045a.spc";

    const struct {
        std::vector<std::string> inputs;
        bool spectra;
        std::string alone;
    } cases[] = {
        {{mom, spc}, true, spc},
        {{spc, mom}, true, spc},
        {{mom, spc}, false, mom},
        {{spc, mom}, false, spc},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string alone = "alone" + std::to_string(n), merged = "merged" + std::to_string(n);
        ++n;
        std::vector<std::string> options = {"-q"};
        if (c.spectra) options.push_back("--spectra");
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", alone, c.alone});
        ASSERT_EQ(run_netcdf(args, area.root()).status, 0);
        args = options;
        args.insert(args.end(), {"-o", merged, c.inputs[0], c.inputs[1]});
        const e2e::run_result r = run_netcdf(args, area.root());
        ASSERT_EQ(r.status, 0) << r.err;

        const std::string what = c.inputs[0] + " " + c.inputs[1] + (c.spectra ? " --spectra" : "");
        const std::vector<std::string> names = netcdf_names(area.path(alone));
        ASSERT_EQ(names.size(), 3u) << what;  // two wind modes and RASS
        ASSERT_EQ(netcdf_names(area.path(merged)), names) << what;
        for (const std::string& name : names) {
            const std::string path = area.path(merged + "/" + name);
            expect_same_dump(dump(path, false), dump(area.path(alone + "/" + name), false), what + ": " + name);
            expect_increasing_and_unique(path);
            const nc_read::dataset nc(path);
            EXPECT_EQ(nc.has_variable("spectrum"), c.spectra) << what << ": " << name;
            EXPECT_EQ(nc.text("", "input_warnings"), repeat_warning(nc.dimension("time"), c.spectra))
                << what << ": " << name;
        }
    }
}

// A disk that fills while a file given twice is put in time order, or
// before: the run fails with status 1 in words, without a crash, and leaves
// nothing, neither the file nor either temporary. The disk sizes step
// through the range where the first pass fits and the copy does not.
TEST(NetcdfRepeatedDwells, ADiskThatFillsWhileTheDwellsArePutInOrderFailsTheRunAndLeavesNothing) {
    e2e::scratch_area area("nc-order-full");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {"--records", "4000", "--heights", "60", "input"}, {area.root()})
                  .status,
              0);
    ASSERT_EQ(run_netcdf({"-q", "-o", "once", "input/d03045a.mom"}, area.root()).status, 0);
    const std::vector<std::string> names = netcdf_names(area.path("once"));
    std::size_t bytes = 0;
    for (const std::string& name : names) bytes += std::filesystem::file_size(area.path("once/" + name));
    int failed_in_copy = 0, succeeded = 0;
    for (std::size_t kib = bytes / 1024; kib <= 3 * bytes / 1024; kib += bytes / 1024 / 8) {
        const nc_disk::small_disk disk(area.path("full"), std::to_string(kib) + "k");
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error();
        const e2e::run_result r =
            run_netcdf({"-q", "-o", "full", "input/d03045a.mom", "input/d03045a.mom"}, area.root());
        const std::string what = std::to_string(kib) + " KiB: " + r.err;
        ASSERT_EQ(r.signal, 0) << what;
        if (r.status == 0) {
            ++succeeded;
            EXPECT_EQ(e2e::list_dir(area.path("full")), names) << what;
            continue;
        }
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_TRUE(has(r.err, "kelvane-netcdf: full/")) << what;
        EXPECT_TRUE(has(r.err, "no space left on device")) << what;
        EXPECT_EQ(e2e::list_dir(area.path("full")), std::vector<std::string>{}) << what;
        if (has(r.err, "(while the dwells were put in time order)")) ++failed_in_copy;
    }
    EXPECT_GT(failed_in_copy, 0);
    EXPECT_GT(succeeded, 0);
}

}  // namespace
