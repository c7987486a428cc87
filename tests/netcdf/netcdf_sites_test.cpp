// kelvane-netcdf with many sites: each file's station position from the
// stations file, the command line overriding it, one warning per site the
// file does not list; two site names that make one file name kept apart;
// and output folders whose names the netCDF library would change.
#include <gtest/gtest.h>

#include "netcdf_fixture_days.h"
#include "netcdf_reading.h"
#include "netcdf_runs.h"

namespace {

using nc_runs::run_netcdf;
using nc_runs::netcdf_names;
using nc_runs::has;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A day of one site: dwells every 30 s from the hour given, over midnight
// when the hour is late enough.
void write_site_day(const std::string& dir, const std::string& data_name, const std::string& site_name,
                    int first_hour, int dwells) {
    fixture::site_desc site = e2e::five_beam_site(2);
    site.site_name = site_name;
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    fixture::data_file data;
    for (int k = 0; k < dwells; ++k) {
        fixture::record_desc r;
        r.type_code = 1100;
        r.header_offset = offset;
        r.time = e2e::day45(first_hour, 0, 30 * k);
        r.beam = static_cast<std::int16_t>(k % 5);
        r.coherent_integrations = site.modes[0].coherent_integrations;
        r.mode_count = site.modes[0].mode_count;
        for (int g = 0; g < 2; ++g)
            fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(10 * k + g), 300,
                                                               static_cast<std::int16_t>(500 + k), 4000, std::nullopt});
        data.add_record(r);
    }
    e2e::write_day(dir, data_name, header, data);
}

struct station {
    double lat, lon, alt;
};

station station_of(const std::string& path) {
    const nc_read::dataset nc(path);
    return {nc.doubles("lat").at(0), nc.doubles("lon").at(0), nc.doubles("station_altitude").at(0)};
}

const std::string stations_csv =
    "# the network\n"
    "site_name,latitude,longitude,altitude\n"
    "\n"
    " KESTREL RIDGE ,40.5,-104.75,1580\n"
    "Harrow Flats,-12.25,350,3.5\n";

TEST(NetcdfSites, EachFileTakesItsSitesPositionFromTheStationsFile) {
    e2e::scratch_area area("nc-stations");
    write_site_day(area.path("input"), "d03045a.mom", "Kestrel Ridge", 10, 4);
    write_site_day(area.path("input"), "d03045b.mom", "Harrow Flats", 11, 4);
    // Two days of a site the table does not list: two files, one warning.
    write_site_day(area.path("input"), "d03045c.mom", "Otter Bay", 23, 130);
    ASSERT_TRUE(e2e::write_text(area.path("st.csv"), stations_csv));
    const std::vector<std::string> inputs = {"input/d03045a.mom", "input/d03045b.mom", "input/d03045c.mom"};
    const double fill = NC_FILL_DOUBLE;

    std::vector<std::string> args = {"--stations", "st.csv", "-o", "nc"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const e2e::run_result r = run_netcdf(args, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{"harrow_flats_20030214_wind_m0.nc", "kestrel_ridge_20030214_wind_m0.nc",
                                        "otter_bay_20030214_wind_m0.nc", "otter_bay_20030215_wind_m0.nc"}));
    const station kestrel = station_of(area.path("nc/kestrel_ridge_20030214_wind_m0.nc"));
    EXPECT_EQ(kestrel.lat, 40.5);
    EXPECT_EQ(kestrel.lon, -104.75);
    EXPECT_EQ(kestrel.alt, 1580.0);
    const station harrow = station_of(area.path("nc/harrow_flats_20030214_wind_m0.nc"));
    EXPECT_EQ(harrow.lat, -12.25);
    EXPECT_EQ(harrow.lon, 350.0);
    EXPECT_EQ(harrow.alt, 3.5);
    for (const char* otter : {"nc/otter_bay_20030214_wind_m0.nc", "nc/otter_bay_20030215_wind_m0.nc"}) {
        const station s = station_of(area.path(otter));
        EXPECT_EQ(s.lat, fill);
        EXPECT_EQ(s.lon, fill);
        EXPECT_EQ(s.alt, fill);
    }
    EXPECT_EQ(count_of(r.err, "warning: the site 'Otter Bay' is not in st.csv"), 1u) << r.err;
    EXPECT_EQ(count_of(r.err, "warning:"), 1u) << r.err;
    EXPECT_FALSE(has(r.err, "no --latitude and --longitude given")) << r.err;

    // The command line's values stand for every site; the table gives the rest.
    args = {"--stations=st.csv", "--altitude", "12", "--longitude", "7.5", "-o", "nc2"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const e2e::run_result overridden = run_netcdf(args, area.root());
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    const station k2 = station_of(area.path("nc2/kestrel_ridge_20030214_wind_m0.nc"));
    EXPECT_EQ(k2.lat, 40.5);
    EXPECT_EQ(k2.lon, 7.5);
    EXPECT_EQ(k2.alt, 12.0);
    const station o2 = station_of(area.path("nc2/otter_bay_20030214_wind_m0.nc"));
    EXPECT_EQ(o2.lat, fill);
    EXPECT_EQ(o2.lon, 7.5);
    EXPECT_EQ(o2.alt, 12.0);
    EXPECT_EQ(count_of(overridden.err, "warning: the site 'Otter Bay' is not in st.csv"), 1u) << overridden.err;

    // The whole position on the command line: no site lacks one, no warning.
    args = {"--stations", "st.csv", "--latitude", "1", "--longitude", "2", "--altitude", "3", "-o", "nc3"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const e2e::run_result whole = run_netcdf(args, area.root());
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_FALSE(has(whole.err, "warning")) << whole.err;
    EXPECT_EQ(station_of(area.path("nc3/harrow_flats_20030214_wind_m0.nc")).lat, 1.0);

    // Without a stations file and a position, the run says so once.
    const e2e::run_result bare = run_netcdf({"-o", "nc4", inputs[0]}, area.root());
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(count_of(bare.err, "warning: no --latitude and --longitude given"), 1u) << bare.err;
    // -q keeps every warning back.
    args = {"-q", "--stations", "st.csv", "-o", "nc5"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const e2e::run_result quiet = run_netcdf(args, area.root());
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(NetcdfSites, AStationsFileThatCannotBeUsedIsBadUsageAndWritesNothing) {
    e2e::scratch_area area("nc-stations-bad");
    write_site_day(area.path("input"), "d03045a.mom", "Kestrel Ridge", 10, 2);
    ASSERT_TRUE(e2e::write_text(area.path("bad.csv"), stations_csv + "# next\nOtter Bay,12,400,0\n"));
    struct bad_case {
        std::string file;
        std::string message;
    };
    const std::vector<bad_case> cases = {
        {"bad.csv", "kelvane-netcdf: bad.csv:7: the longitude must lie between -180 and 360\n"},
        {"missing.csv", "kelvane-netcdf: missing.csv: cannot read the stations file: No such file or directory\n"},
        {"input", "kelvane-netcdf: input: cannot read the stations file: it is a folder\n"},
    };
    for (const bad_case& c : cases) {
        const e2e::run_result r = run_netcdf({"--stations", c.file, "-o", "nc", "input/d03045a.mom"}, area.root());
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(area.path("nc"))) << c.file;
    }
    const e2e::run_result empty = run_netcdf({"--stations=", "input/d03045a.mom"}, area.root());
    EXPECT_EQ(empty.status, 2);
    EXPECT_TRUE(has(empty.err, "the stations file given with '--stations' is empty")) << empty.err;
}

// "Kestrel Ridge" and "kestrel-ridge" both clean to kestrel_ridge: the name
// seen first keeps it, the other's files get "_2", each file holds only its
// own site's dwells, and one warning tells.
TEST(NetcdfSites, TwoSiteNamesThatMakeOneFileNameAreKeptApart) {
    e2e::scratch_area area("nc-site-clash");
    write_site_day(area.path("input"), "d03045a.mom", "Kestrel Ridge", 10, 3);
    write_site_day(area.path("input"), "d03045b.mom", "kestrel-ridge", 11, 5);
    write_site_day(area.path("input"), "d03045c.mom", "Kestrel Ridge", 12, 2);
    const e2e::run_result r = run_netcdf({"--latitude", "1", "--longitude", "2", "-o", "nc", "input/d03045a.mom",
                                          "input/d03045b.mom", "input/d03045c.mom"},
                                         area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{"kestrel_ridge_20030214_wind_m0.nc", "kestrel_ridge_2_20030214_wind_m0.nc"}));
    EXPECT_EQ(r.err, "kelvane-netcdf: warning: the site names 'Kestrel Ridge' and 'kestrel-ridge' both make "
                     "'kestrel_ridge' in file names; the files of 'kestrel-ridge' are named 'kestrel_ridge_2_...'\n");
    const nc_read::dataset first(area.path("nc/kestrel_ridge_20030214_wind_m0.nc"));
    const nc_read::dataset second(area.path("nc/kestrel_ridge_2_20030214_wind_m0.nc"));
    EXPECT_EQ(first.text("", "site_name"), "Kestrel Ridge");
    EXPECT_EQ(second.text("", "site_name"), "kestrel-ridge");
    EXPECT_EQ(first.doubles("time"), (std::vector<double>{36000, 36030, 36060, 43200, 43230}));
    EXPECT_EQ(second.dimension("time"), 5u);
    EXPECT_EQ(second.doubles("time").front(), 39600.0);
}

// The netCDF library drops blanks at the start of a path it is given; the
// folder named with them must still be the one written.
TEST(NetcdfSites, AnOutputFolderWhoseNameStartsWithABlankIsUsedAsNamed) {
    e2e::scratch_area area("nc-blank-folder");
    write_site_day(area.path("input"), "d03045a.mom", "Kestrel Ridge", 10, 3);
    std::filesystem::create_directories(area.path("x"));
    for (const std::string& folder : {std::string(" x"), std::string("  x/ y"), area.path(" x abs")}) {
        const e2e::run_result r = run_netcdf({"-q", "-o", folder, "input/d03045a.mom"}, area.root());
        ASSERT_EQ(r.status, 0) << folder << ": " << r.err;
        const std::string dir = folder.starts_with("/") ? folder : area.path(folder);
        EXPECT_EQ(e2e::list_dir(dir), std::vector<std::string>{"kestrel_ridge_20030214_wind_m0.nc"}) << folder;
        EXPECT_EQ(nc_read::dataset(dir + "/kestrel_ridge_20030214_wind_m0.nc").dimension("time"), 3u);
    }
    // The folder without the blank was never written.
    EXPECT_TRUE(e2e::list_dir(area.path("x")).empty());
    // Opened again for a dwell that comes back to a file: another site's day
    // in between makes the first file be suspended and resumed.
    write_site_day(area.path("input"), "d03045b.mom", "Harrow Flats", 11, 2);
    const e2e::run_result again =
        run_netcdf({"-q", "-o", " y", "input/d03045a.mom", "input/d03045b.mom", "input/d03045a.mom"}, area.root());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(e2e::list_dir(area.path(" y")).size(), 2u);
}

// No institution given: the attribute is left out, not written empty.
TEST(NetcdfSites, TheInstitutionAttributeIsWrittenOnlyWhenGiven) {
    e2e::scratch_area area("nc-institution");
    write_site_day(area.path("input"), "d03045a.mom", "Kestrel Ridge", 10, 2);
    ASSERT_EQ(run_netcdf({"-q", "-o", "a", "input/d03045a.mom"}, area.root()).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "-o", "b", "--institution", "Lab", "input/d03045a.mom"}, area.root()).status, 0);
    EXPECT_FALSE(nc_read::dataset(area.path("a/kestrel_ridge_20030214_wind_m0.nc")).has_attribute("", "institution"));
    EXPECT_EQ(nc_read::dataset(area.path("b/kestrel_ridge_20030214_wind_m0.nc")).text("", "institution"), "Lab");
}

}  // namespace
