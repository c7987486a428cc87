// Inputs the page cannot be made from: each is named with its cause, the
// page is made from the rest exactly as without it, and alone it leaves no
// page. Also the command line's refusals and an existing page.
#include <gtest/gtest.h>
#include <netcdf.h>

#include "quicklook_support.h"

namespace {

using ql_test::run_quicklook;

// A NetCDF file of one variable that is not ours.
bool write_foreign_file(const std::string& path) {
    // Makes a file that is valid NetCDF, so that the refusal has to come from its contents and not
    // from opening it.
    int id = -1, dim = -1, var = -1;
    if (nc_create(path.c_str(), NC_NETCDF4, &id) != NC_NOERR) return false;
    bool ok = nc_def_dim(id, "time", 3, &dim) == NC_NOERR && nc_def_var(id, "temperature", NC_FLOAT, 1, &dim, &var) == NC_NOERR;
    // nc_close stands first so that it runs even when a definition failed; after a false ok, &&
    // would skip it and leave the file open.
    return nc_close(id) == NC_NOERR && ok;
}

// A moments file's variables with no dwell.
bool write_empty_day(const std::string& path) {
    // The unlimited time dimension gets no records, so its length is 0 while the variables are all
    // defined. The same dims array serves both shapes: one-dimensional variables use only its
    // first entry, two-dimensional ones are time by range.
    int id = -1, dims[2], var = -1;
    if (nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL, &id) != NC_NOERR) return false;
    bool ok = nc_def_dim(id, "time", NC_UNLIMITED, &dims[0]) == NC_NOERR && nc_def_dim(id, "range", 6, &dims[1]) == NC_NOERR;
    ok = ok && nc_def_var(id, "time", NC_DOUBLE, 1, dims, &var) == NC_NOERR;
    const std::string units = "seconds since 2003-02-14T00:00:00Z";
    // This has to come before the loops below: var still holds the id of time here, and each later
    // definition overwrites it.
    ok = ok && nc_put_att_text(id, var, "units", units.size(), units.c_str()) == NC_NOERR;
    for (const char* name : {"azimuth", "elevation"}) ok = ok && nc_def_var(id, name, NC_FLOAT, 1, dims, &var) == NC_NOERR;
    for (const char* name : {"height", "SNR", "VEL", "WIDTH"})
        ok = ok && nc_def_var(id, name, NC_FLOAT, 2, dims, &var) == NC_NOERR;
    const std::string site = "Kestrel Ridge";
    ok = ok && nc_put_att_text(id, NC_GLOBAL, "site_name", site.size(), site.c_str()) == NC_NOERR;
    return nc_close(id) == NC_NOERR && ok;
}

// Makes a page from the good file alone as the reference, then runs each bad file twice: together
// with the good one, where the page must equal the reference byte for byte, and by itself, where
// no page may appear. The comparison also means that a page may not mention a refused input.
TEST(QuicklookBadInputs, EachIsNamedWithItsCauseAndThePageIsMadeFromTheRest) {
    e2e::scratch_area area("ql-bad");
    ASSERT_FALSE(ql_test::export_ramp_day(area).empty());
    const std::string good = "nc/" + ql_test::ramp_file_name;
    const std::string whole = fixture::read_file(area.path(good));
    // Keeps the first half of a good export, so the file begins as a real one does and then breaks
    // off.
    ASSERT_TRUE(fixture::write_file(area.path("bad/truncated.nc"),
                                    std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)));
    ASSERT_TRUE(write_foreign_file(area.path("bad/foreign.nc")));
    ASSERT_TRUE(write_empty_day(area.path("bad/empty_day.nc")));
    ASSERT_TRUE(e2e::write_text(area.path("bad/text.nc"), "kestrel ridge  41 -104 1580 915\n"));

    ASSERT_EQ(run_quicklook({"-o", "alone", good}, area.root()).status, 0);
    const std::string page_alone = fixture::read_file(area.path("alone/" + ql_test::ramp_page_name));
    ASSERT_FALSE(page_alone.empty());

    struct bad_case {
        std::string file;
        std::string cause;
    };
    // Causes that end in a colon and a space are followed by further text that is not pinned down
    // here, hence the starts_with below. The file missing.nc is deliberately never created.
    const std::vector<bad_case> cases = {
        {"bad/truncated.nc", "bad/truncated.nc: cannot open it as NetCDF: "},
        {"bad/foreign.nc", "bad/foreign.nc: not a moments or winds file of kelvane-netcdf"},
        {"bad/empty_day.nc", "bad/empty_day.nc: has no dwell"},
        {"bad/text.nc", "bad/text.nc: cannot open it as NetCDF: "},
        {"bad/missing.nc", "bad/missing.nc: cannot open it as NetCDF: "},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.file);
        // Drops the four characters of "bad/", so "bad/text.nc" writes to "with-text.nc". Each
        // case needs its own folder, because a page that already exists is refused without
        // --overwrite.
        const std::string out = "with-" + c.file.substr(4);
        // The bad file comes first, so the run has to carry on past it to reach the good one.
        const e2e::run_result mixed = run_quicklook({c.file, good, "-o", out}, area.root());
        // The status is 1 even though a page was written, so a script can tell that an input was
        // left out.
        EXPECT_EQ(mixed.status, 1);
        EXPECT_TRUE(mixed.err.starts_with("kelvane-quicklook: " + c.cause)) << mixed.err;
        EXPECT_EQ(ql_test::count_of(mixed.err, "\n"), 1u) << mixed.err;
        EXPECT_EQ(fixture::read_file(area.path(out + "/" + ql_test::ramp_page_name)), page_alone);

        const e2e::run_result lone = run_quicklook({c.file, "-o", "lone"}, area.root());
        EXPECT_EQ(lone.status, 1);
        EXPECT_TRUE(nc_runs::has(lone.err, "kelvane-quicklook: no page written: no input gave a dwell\n")) << lone.err;
        EXPECT_TRUE(e2e::list_dir(area.path("lone")).empty());
    }
}

TEST(QuicklookBadInputs, AMissingFieldIsNamedAndItsPanelsAreLeftOut) {
    e2e::scratch_area area("ql-field");
    ASSERT_FALSE(ql_test::export_ramp_day(area).empty());
    const e2e::run_result r = run_quicklook({"--fields", "SNR,NOISY", "nc/" + ql_test::ramp_file_name}, area.root());
    // A missing variable is only a warning and the status stays 0, unlike an input that cannot be
    // used, which gives 1.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kelvane-quicklook: nc/" + ql_test::ramp_file_name + ": has no variable NOISY; its panels are left out\n");
    const std::string html = fixture::read_file(area.path(ql_test::ramp_page_name));
    // Two fields for two beams would make four panels; without NOISY two remain, and the titles
    // checked next show that both are SNR.
    EXPECT_EQ(ql_test::count_of(html, "<figure class=\"panel\">"), 2u);  // SNR of the two beams
    EXPECT_EQ(ql_test::count_of(html, ": SNR</title>"), 2u);
}

TEST(QuicklookBadInputs, AnExistingPageIsReplacedOnlyWithOverwrite) {
    e2e::scratch_area area("ql-overwrite");
    ASSERT_FALSE(ql_test::export_ramp_day(area).empty());
    const std::string page = area.path(ql_test::ramp_page_name);
    ASSERT_TRUE(e2e::write_text(page, "an older page\n"));
    // Without -o the page goes to the working directory, which is where the older page was put.
    const e2e::run_result refused = run_quicklook({"nc/" + ql_test::ramp_file_name}, area.root());
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(nc_runs::has(refused.err, ql_test::ramp_page_name)) << refused.err;
    EXPECT_EQ(fixture::read_file(page), "an older page\n");
    // Nothing is left under a temporary name.
    for (const std::string& name : e2e::list_dir(area.root())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    const e2e::run_result replaced = run_quicklook({"--overwrite", "nc/" + ql_test::ramp_file_name}, area.root());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(fixture::read_file(page).starts_with("<!DOCTYPE html>"));
}

// Every bad command line must end with status 2, one reason and the hint, compared as a whole so
// that no second message slips in.
TEST(QuicklookBadInputs, BadUsageIsStatusTwoWithTheReason) {
    e2e::scratch_area area("ql-usage");
    struct usage_case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover a value that looks like an option ("-2"), a range in falling order, a value
    // joined with "=", an empty name in a list, and an option at the end with no value. No a.nc
    // exists, yet the status is 2 and not 1, so the arguments are judged before any input.
    const std::vector<usage_case> cases = {
        {{}, "no NetCDF file given"},
        {{"--vel-limit", "-2", "a.nc"}, "'--vel-limit' needs a positive number of m/s, not '-2'"},
        {{"--snr-range", "10,0", "a.nc"}, "'--snr-range' needs MIN,MAX in dB with MIN below MAX, not '10,0'"},
        {{"--snr-range=5", "a.nc"}, "'--snr-range' needs MIN,MAX in dB with MIN below MAX, not '5'"},
        {{"--fields", "SNR,,VEL", "a.nc"}, "'--fields' needs variable names such as SNR,VEL,WIDTH, not 'SNR,,VEL'"},
        {{"--colour", "a.nc"}, "unknown option '--colour'"},
        {{"a.nc", "-o"}, "option '-o' needs a value"},
    };
    for (const usage_case& c : cases) {
        const e2e::run_result r = run_quicklook(c.args, area.root());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kelvane-quicklook: " + c.message + "\nTry 'kelvane-quicklook --help'.\n");
    }
    const e2e::run_result version = run_quicklook({"--version"}, area.root());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("kelvane-quicklook ")) << version.out;
    // Checked after all the runs, so neither a refused command line nor --version may leave a file
    // behind.
    EXPECT_TRUE(e2e::list_dir(area.root()).empty());
}

}  // namespace
