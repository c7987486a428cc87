// What kelvane-netcdf does when it cannot do its work: a clear message on
// standard error naming the file, status 1 (2 for bad usage), and nothing
// left under a final name that was not there before, nor any temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "netcdf_fixture_days.h"
#include "netcdf_runs.h"

namespace {

using nc_runs::run_netcdf;
using nc_runs::has;

// No data file is ever created here, though most cases name one, so the usage errors have to be
// found without it. Standard output must stay empty.
TEST(NetcdfFailures, BadUsageGivesStatusTwoAndNamesTheProblem) {
    struct usage_case {
        std::vector<std::string> args;
        std::string message;
    };
    // Values are tried just outside their range, 10 for a top level of 9 and 91 for a limit of 90,
    // and both as a separate word and after an equals sign. In the '-o' case the option comes
    // last, so no word is left to be its value.
    const std::vector<usage_case> cases = {
        {{}, "no data file given"},
        {{"-q"}, "no data file given"},
        {{"--frobnicate", "d03045a.mom"}, "unknown option '--frobnicate'"},
        {{"--deflate", "10", "d03045a.mom"}, "'--deflate' needs a level from 0 to 9"},
        {{"--deflate=x", "d03045a.mom"}, "'--deflate' needs a level from 0 to 9"},
        {{"--latitude", "north", "d03045a.mom"}, "'--latitude' needs a number"},
        {{"--latitude", "91", "d03045a.mom"}, "'--latitude' must lie between -90 and 90"},
        {{"d03045a.mom", "-o"}, "option '-o' needs a value"},
        {{"--spectra=yes", "d03045a.mom"}, "option '--spectra' takes no value"},
    };
    e2e::scratch_area area("nc-usage");
    for (const usage_case& c : cases) {
        const e2e::run_result r = run_netcdf(c.args, area.root());
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(has(r.err, "kelvane-netcdf: " + c.message)) << r.err;
        EXPECT_TRUE(has(r.err, "Try 'kelvane-netcdf --help'")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // All cases share one folder, so a single look at the end catches a file left by any of them.
    EXPECT_TRUE(e2e::list_dir(area.root()).empty());
}

TEST(NetcdfFailures, HelpAndVersionGoToStandardOutputWithStatusZero) {
    e2e::scratch_area area("nc-help");
    const e2e::run_result help = run_netcdf({"--help"}, area.root());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(has(help.out, "Usage: kelvane-netcdf [OPTION]... DATAFILE...")) << help.out;
    EXPECT_TRUE(has(help.out, "--overwrite")) << help.out;
    EXPECT_TRUE(has(help.out, "--stations FILE")) << help.out;
    const e2e::run_result version = run_netcdf({"--version"}, area.root());
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so a new version number needs no change here.
    EXPECT_TRUE(version.out.starts_with("kelvane-netcdf ")) << version.out;
}

TEST(NetcdfFailures, AnOutputFolderThatCannotBeMadeOrWrittenFailsTheRun) {
    e2e::scratch_area area("nc-folder");
    nc_days::write_feature_day(area.path("input"));
    ASSERT_TRUE(e2e::write_text(area.path("plain"), "a file, not a folder\n"));
    struct folder_case {
        std::string folder;
        std::string named;
    };
    // A regular file has the name "plain", so no folder can be made there or below it. The second
    // string of each pair is what the message must name.
    std::vector<folder_case> cases = {{"plain", "plain"}, {"plain/sub", "plain/sub"}};
    // Permission bits do not stop root, so the read-only folder is tried only
    // for other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(area.path("locked"));
        // Read and execute still let the test list the folder below, while creating a file in it
        // needs the missing write permission.
        std::filesystem::permissions(area.path("locked"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        // This folder exists already, so the message is expected to name something inside it that
        // begins with a dot.
        cases.push_back({"locked", "locked/."});
    }
    for (const folder_case& c : cases) {
        const e2e::run_result r = run_netcdf({"-q", "-o", c.folder, "input/d03045a.spc"}, area.root());
        EXPECT_EQ(r.status, 1) << c.folder;
        EXPECT_TRUE(has(r.err, "kelvane-netcdf: " + c.named)) << r.err;
    }
    EXPECT_EQ(fixture::read_file(area.path("plain")), "a file, not a folder\n");
    if (::geteuid() != 0) {
        EXPECT_TRUE(e2e::list_dir(area.path("locked")).empty());
        // Without write permission, anything left in the folder could not be deleted. The checks
        // above are EXPECT, not ASSERT, so that a failed one still lets the test get here.
        std::filesystem::permissions(area.path("locked"), std::filesystem::perms::owner_all);
    }
}

TEST(NetcdfFailures, AnExistingOutputIsReplacedOnlyWithOverwrite) {
    e2e::scratch_area area("nc-exists");
    nc_days::write_feature_day(area.path("input"));
    ASSERT_EQ(run_netcdf({"-q", "-o", "nc", "input/d03045a.spc"}, area.root()).status, 0);
    const std::vector<std::string> all = e2e::list_dir(area.path("nc"));
    // Two wind modes on each of two days: the records run from 23:50 on 14 February to 00:01 on 15
    // February, with both modes on either side of midnight.
    ASSERT_EQ(all.size(), 4u);

    // One output stands in the way and the others are gone: the run fails
    // without touching that one and without writing the others.
    const std::string kept = area.path("nc/test_site_1_20030215_wind_m0.nc");
    ASSERT_TRUE(e2e::write_text(kept, "someone's file\n"));
    for (const std::string& name : all)
        if (area.path("nc/" + name) != kept) std::filesystem::remove(area.path("nc/" + name));
    const e2e::run_result refused = run_netcdf({"-q", "-o", "nc", "input/d03045a.spc"}, area.root());
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused.err, "test_site_1_20030215_wind_m0.nc: exists already; give --overwrite")) << refused.err;
    // Comparing the whole listing also shows up a temporary file or an output of the other day.
    EXPECT_EQ(e2e::list_dir(area.path("nc")), std::vector<std::string>{"test_site_1_20030215_wind_m0.nc"});
    EXPECT_EQ(fixture::read_file(kept), "someone's file\n");

    const e2e::run_result replaced = run_netcdf({"-q", "--overwrite", "-o", "nc", "input/d03045a.spc"}, area.root());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(e2e::list_dir(area.path("nc")), all);
    // These four bytes open an HDF5 file, the format beneath netCDF-4. The hex escape ends at the
    // H, which is no hex digit.
    EXPECT_TRUE(fixture::read_file(kept).starts_with("\x89HDF")) << "the file was not replaced";
}

}  // namespace
