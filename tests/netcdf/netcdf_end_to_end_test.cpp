// kelvane-netcdf against the converter on the same inputs: every record of
// the .raw and .rat text is one dwell, and the text rebuilt from the NetCDF
// values prints the same; the files a day gives, what the spectra day
// carries beyond the text, and the layout ncdump shows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "netcdf_fixture_days.h"
#include "same_records.h"
#include "text_from_netcdf.h"

namespace {

e2e::run_result run_netcdf(const std::vector<std::string>& args, const std::string& cwd) {
    return e2e::run_program(KELVANE_NETCDF_BINARY, args, {cwd});
}

std::vector<std::string> netcdf_names(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& name : e2e::list_dir(dir))
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".nc") == 0) out.push_back(name);
    return out;
}

using nc_text::expect_same_records;

TEST(NetcdfEndToEnd, SampleDayHoldsEveryRecordOfTheTextWithTheSameValues) {
    e2e::scratch_area area("nc-sample");
    const e2e::run_result made = e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()});
    ASSERT_EQ(made.status, 0);
    expect_same_records(area.path("input"), {"d03045a.mom"}, area.path("text"), area.path("nc"));

    // Two wind modes and a RASS mode; at noon the high mode changes from 40
    // to 48 gates, so its afternoon goes to a second file.
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{
                  "kestrel_ridge_test_site_20030214_rass_m2.nc", "kestrel_ridge_test_site_20030214_wind_m0.nc",
                  "kestrel_ridge_test_site_20030214_wind_m1.nc", "kestrel_ridge_test_site_20030214_wind_m1_2.nc"}));
    nc_read::dataset morning(area.path("nc/kestrel_ridge_test_site_20030214_wind_m1.nc"));
    nc_read::dataset afternoon(area.path("nc/kestrel_ridge_test_site_20030214_wind_m1_2.nc"));
    EXPECT_EQ(morning.dimension("range"), 40u);
    EXPECT_EQ(afternoon.dimension("range"), 48u);
    const std::vector<double> t1 = morning.doubles("time");
    const std::vector<double> t2 = afternoon.doubles("time");
    ASSERT_FALSE(t1.empty());
    ASSERT_FALSE(t2.empty());
    EXPECT_LT(t1.back(), 12 * 3600.0);
    EXPECT_GE(t2.front(), 12 * 3600.0);
    // The RASS file always carries the second moment set the text's second
    // block comes from; the sample's wind records carry none.
    nc_read::dataset rass(area.path("nc/kestrel_ridge_test_site_20030214_rass_m2.nc"));
    EXPECT_TRUE(rass.has_variable("VEL_2"));
    EXPECT_TRUE(rass.has_variable("AUX_2"));
    EXPECT_FALSE(morning.has_variable("VEL_2"));
}

TEST(NetcdfEndToEnd, SpectraDayCarriesMetValuesDcPowerAndSpectra) {
    e2e::scratch_area area("nc-features");
    nc_days::write_feature_day(area.path("input"));
    expect_same_records(area.path("input"), {"d03045a.spc"}, area.path("text"), area.path("nc"), {"--spectra"});

    // The day changes at midnight; the repeated time and the beam without a
    // description are not in any file, as they are not in the text.
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{"test_site_1_20030214_wind_m0.nc", "test_site_1_20030214_wind_m1.nc",
                                        "test_site_1_20030215_wind_m0.nc", "test_site_1_20030215_wind_m1.nc"}));
    nc_read::dataset day1(area.path("nc/test_site_1_20030214_wind_m0.nc"));
    ASSERT_EQ(day1.dimension("time"), 3u);  // records 0, 1 and 5
    EXPECT_EQ(day1.text("", "time_coverage_start"), "2003-02-14T23:50:00Z");
    EXPECT_EQ(day1.text("", "time_coverage_end"), "2003-02-14T23:59:30Z");
    EXPECT_EQ(day1.text("", "input_files"), area.path("input") + "/d03045a.spc");

    // Met values as stored, with the header block's instrument codes.
    ASSERT_EQ(day1.dimension("met"), 2u);
    EXPECT_EQ(day1.floats("met_instrument_code"), (std::vector<float>{101, 202}));
    const std::vector<float> met = day1.floats("met_value");
    const int records[3] = {0, 1, 5};
    for (int d = 0; d < 3; ++d)
        for (int m = 0; m < 2; ++m) EXPECT_EQ(met[d * 2 + m], nc_days::feature_met_value(records[d], m));

    // Wind records of type 16 with a second window in use carry a second
    // moment set, which the text leaves out.
    const std::vector<float> aux = day1.floats("AUX_2");
    ASSERT_EQ(aux.size(), 3u * 6u);
    for (int d = 0; d < 3; ++d)
        for (int g = 0; g < 6; ++g) EXPECT_EQ(aux[d * 6 + g], static_cast<float>((-40 + records[d]) * 0.1));
    const std::vector<float> snr_2 = day1.floats("SNR_2");
    EXPECT_EQ(snr_2[6 + 2], static_cast<float>((700 - 22) * static_cast<double>(0.01f)));

    // Only record 1 has dc power; the others read as fill values.
    const std::vector<float> dc = day1.floats("DC_POWER");
    ASSERT_EQ(dc.size(), 3u * 6u);
    for (int g = 0; g < 6; ++g) {
        EXPECT_EQ(dc[g], NC_FILL_FLOAT);
        EXPECT_FLOAT_EQ(dc[6 + g], static_cast<float>(std::pow(10.0, (2000 + g) * 0.001)));
        EXPECT_EQ(dc[12 + g], NC_FILL_FLOAT);
    }
    EXPECT_FALSE(nc_read::dataset(area.path("nc/test_site_1_20030214_wind_m1.nc")).has_variable("DC_POWER"));

    // Spectra: window 2 (points 10 to 13) and then window 1 (points 3 to 7)
    // for each gate, with the point numbers beside them.
    ASSERT_EQ(day1.dimension("spectral_point"), 9u);
    const std::vector<float> points = day1.floats("spectrum_point");
    const std::vector<float> expected_points = {10, 11, 12, 13, 3, 4, 5, 6, 7};
    const std::vector<float> spectrum = day1.floats("spectrum");
    ASSERT_EQ(spectrum.size(), 3u * 6u * 9u);
    for (int d = 0; d < 3; ++d) {
        for (int s = 0; s < 9; ++s) EXPECT_EQ(points[d * 9 + s], expected_points[s]);
        for (int g = 0; g < 6; ++g)
            for (int s = 0; s < 9; ++s)
                ASSERT_EQ(spectrum[(d * 6 + g) * 9 + s],
                          nc_days::feature_spectrum_value(records[d], g, static_cast<int>(expected_points[s])))
                    << "dwell " << d << " gate " << g << " slot " << s;
    }
}

// Three data files: a day's "a" and "b" files around a file of the next day.
// They merge into one set of outputs in the order given; the first day's
// files are closed while the next day's file is walked and opened again for
// the "b" file.
TEST(NetcdfEndToEnd, DataFilesMergeIntoOneSetOfOutputsInTheOrderGiven) {
    e2e::scratch_area area("nc-merge");
    const fixture::site_desc site = e2e::five_beam_site(3);
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    const auto write = [&](const std::string& name, int year_day, int first_hour, int dwells) {
        fixture::data_file data;
        for (int k = 0; k < dwells; ++k) {
            fixture::record_desc r;
            r.type_code = 1100;
            r.header_offset = offset;
            r.time = fixture::utc_seconds(2003, 1, year_day, first_hour, 0, 30 * k);
            r.beam = static_cast<std::int16_t>(k % 5);
            // Full items are longer than the compact ones the length test
            // counts, so the mode words must be there.
            r.coherent_integrations = site.modes[0].coherent_integrations;
            r.mode_count = site.modes[0].mode_count;
            for (int g = 0; g < 3; ++g)
                fixture::put_item(r.data_block,
                                  fixture::full_item{static_cast<std::int16_t>(100 * k + g), 300,
                                                     static_cast<std::int16_t>(1000 - 10 * k), 4000, std::nullopt});
            data.add_record(r);
        }
        e2e::write_day(area.path("input"), name, header, data);
    };
    write("d03045a.mom", 45, 0, 7);
    write("d03046a.mom", 46, 0, 4);
    write("d03045b.mom", 45, 12, 6);
    expect_same_records(area.path("input"), {"d03045a.mom", "d03046a.mom", "d03045b.mom"}, area.path("text"),
                        area.path("nc"));
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{"kestrel_ridge_20030214_wind_m0.nc", "kestrel_ridge_20030215_wind_m0.nc"}));
    nc_read::dataset day45(area.path("nc/kestrel_ridge_20030214_wind_m0.nc"));
    const std::vector<double> times = day45.doubles("time");
    ASSERT_EQ(times.size(), 13u);
    EXPECT_EQ(times[6], 180.0);
    EXPECT_EQ(times[7], 12 * 3600.0);
    EXPECT_EQ(day45.floats("profile").back(), 12.0f);
    EXPECT_EQ(day45.text("", "input_files"),
              area.path("input") + "/d03045a.mom " + area.path("input") + "/d03045b.mom");
}

// A damaged stamp far below 1970 after the day's first record: late in its
// UTC day, so the file's midnight lies further below than 32 bits reach. Its
// dwell goes to a file of its own calendar day with the converter's time.
TEST(NetcdfEndToEnd, ADamagedStampNearTheLowestThirtyTwoBitTimeKeepsItsCalendarTime) {
    e2e::scratch_area area("nc-low-stamp");
    const fixture::site_desc site = e2e::five_beam_site(2);
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    // 1901-12-13T20:45:52Z + 5 s: 74,757 s after its midnight.
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min() + 5;
    fixture::data_file data;
    const std::vector<std::int32_t> times = {e2e::day45(10), lowest, e2e::day45(10, 0, 30)};
    for (std::size_t k = 0; k < times.size(); ++k) {
        fixture::record_desc r;
        r.type_code = 1100;
        r.header_offset = offset;
        r.time = times[k];
        r.beam = static_cast<std::int16_t>(k);
        r.coherent_integrations = site.modes[0].coherent_integrations;
        r.mode_count = site.modes[0].mode_count;
        for (int g = 0; g < 2; ++g)
            fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(10 * static_cast<int>(k) + g),
                                                               300, 500, 4000, std::nullopt});
        data.add_record(r);
    }
    e2e::write_day(area.path("input"), "d03045a.mom", header, data);
    expect_same_records(area.path("input"), {"d03045a.mom"}, area.path("text"), area.path("nc"));
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{"kestrel_ridge_19011213_wind_m0.nc", "kestrel_ridge_20030214_wind_m0.nc"}));
    nc_read::dataset low(area.path("nc/kestrel_ridge_19011213_wind_m0.nc"));
    EXPECT_EQ(low.doubles("time"), std::vector<double>{20 * 3600 + 45 * 60 + 57.0});
    EXPECT_EQ(low.text("time", "units"), "seconds since 1901-12-13T00:00:00Z");
    EXPECT_EQ(low.text("", "time_coverage_start"), "1901-12-13T20:45:57Z");
}

// A mode's gate count changes at a header block switch and later changes
// back: the new count opens the "_2" file, the old count goes back to the
// first file, and each file keeps one range dimension.
TEST(NetcdfEndToEnd, AGateCountMetBeforeGoesBackToItsFile) {
    e2e::scratch_area area("nc-parts");
    fixture::header_file header;
    const std::int32_t three = header.add_block(e2e::block_of(e2e::five_beam_site(3)));
    const std::int32_t four = header.add_block(e2e::block_of(e2e::five_beam_site(4)));
    fixture::data_file data;
    const std::vector<std::pair<std::int32_t, int>> periods = {{three, 3}, {four, 4}, {three, 3}};
    int k = 0;
    for (const auto& [offset, nhts] : periods) {
        for (int d = 0; d < 4; ++d, ++k) {
            fixture::record_desc r;
            r.type_code = 1100;
            r.header_offset = offset;
            r.time = e2e::day45(1, 0, 30 * k);
            r.beam = static_cast<std::int16_t>(k % 5);
            r.coherent_integrations = 100;
            r.mode_count = 30;
            for (int g = 0; g < nhts; ++g)
                fixture::put_item(r.data_block,
                                  fixture::full_item{static_cast<std::int16_t>(10 * k + g), 200,
                                                     static_cast<std::int16_t>(-100 * g), 3900, std::nullopt});
            data.add_record(r);
        }
    }
    e2e::write_day(area.path("input"), "d03045a.mom", header, data);
    expect_same_records(area.path("input"), {"d03045a.mom"}, area.path("text"), area.path("nc"));
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{"kestrel_ridge_20030214_wind_m0.nc", "kestrel_ridge_20030214_wind_m0_2.nc"}));
    nc_read::dataset first(area.path("nc/kestrel_ridge_20030214_wind_m0.nc"));
    nc_read::dataset second(area.path("nc/kestrel_ridge_20030214_wind_m0_2.nc"));
    EXPECT_EQ(first.dimension("range"), 3u);
    EXPECT_EQ(first.dimension("time"), 8u);
    EXPECT_EQ(second.dimension("range"), 4u);
    EXPECT_EQ(second.dimension("time"), 4u);
    EXPECT_EQ(first.doubles("time")[4], 3600.0 + 30 * 8);
}

// A later header block with a smaller second window: its dwells' spectra fill
// the first part of the file's spectral points, the rest are fill values, and
// a warning says so.
TEST(NetcdfEndToEnd, SpectraOfAnotherWindowSizeAreFilledAndReported) {
    e2e::scratch_area area("nc-windows");
    fixture::site_desc site = nc_days::feature_site();
    fixture::header_file header;
    const std::int32_t wide = header.add_block(e2e::block_of(site));
    site.window2_points = 2;
    const std::int32_t narrow = header.add_block(e2e::block_of(site));
    fixture::data_file data(1);
    for (int k = 0; k < 2; ++k) {
        fixture::record_desc r;
        r.type_code = 3100;
        r.flags = 1;
        r.header_offset = k == 0 ? wide : narrow;
        r.time = e2e::day45(2, 0, 30 * k);
        r.beam = 0;
        r.coherent_integrations = 40;
        r.mode_count = 30;
        for (int g = 0; g < 6; ++g) fixture::put_item(r.data_block, fixture::full_item{1, 2, 3, 4, std::nullopt});
        for (int i = 0; i < 6; ++i)
            for (int p = 1; p <= nc_days::feature_pts; ++p)
                fixture::put_f32(r.data_block, nc_days::feature_spectrum_value(k, i, p));
        data.add_record(r);
    }
    e2e::write_day(area.path("input"), "d03045a.spc", header, data);
    const e2e::run_result r = run_netcdf({"--spectra", "-o", "nc", "input/d03045a.spc"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("test_site_1_20030214_wind_m0.nc: a header block changed the spectral windows"),
              std::string::npos)
        << r.err;
    nc_read::dataset nc(area.path("nc/test_site_1_20030214_wind_m0.nc"));
    ASSERT_EQ(nc.dimension("spectral_point"), 9u);
    const std::vector<float> points = nc.floats("spectrum_point");
    const std::vector<float> second = {10, 11, 3, 4, 5, 6, 7, NC_FILL_FLOAT, NC_FILL_FLOAT};
    EXPECT_EQ(std::vector<float>(points.begin() + 9, points.end()), second);
    const std::vector<float> spectrum = nc.floats("spectrum");
    for (int g = 0; g < 6; ++g)
        for (int s = 0; s < 9; ++s) {
            const float expected =
                s < 7 ? nc_days::feature_spectrum_value(1, g, static_cast<int>(second[s])) : NC_FILL_FLOAT;
            ASSERT_EQ(spectrum[(6 + g) * 9 + s], expected) << "gate " << g << " slot " << s;
        }
}

TEST(NetcdfEndToEnd, BeamWithoutDescriptionIsReportedAndPassedOver) {
    e2e::scratch_area area("nc-beam");
    nc_days::write_feature_day(area.path("input"));
    // Names are matched without regard to letter case, as the converter matches them.
    const e2e::run_result r = run_netcdf({"-o", "nc", "Input/D03045A.SPC"}, area.root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kelvane-netcdf: warning: Input/D03045A.SPC: beam 5 has no description"), std::string::npos)
        << r.err;
    EXPECT_EQ(netcdf_names(area.path("nc")).size(), 4u);
    EXPECT_NE(r.err.find("beam 5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--latitude"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The layout as ncdump prints it, with the two lines that change from run to
// run (the library's provenance and the history of the run) taken out.
std::string dump_header(const std::string& options, const std::string& file, const std::string& cwd) {
    const e2e::run_result r = e2e::run_program(KELVANE_NCDUMP, {options, file}, {cwd});
    std::istringstream in(r.out);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find(":_NCProperties") != std::string::npos || line.find(":history = ") != std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

TEST(NetcdfEndToEnd, NcdumpHeaderOfASpectraDayFileMatchesTheGoldenLayout) {
    e2e::scratch_area area("nc-golden");
    nc_days::write_feature_day(area.path("input"));
    const e2e::run_result r =
        run_netcdf({"-q", "--spectra", "--latitude", "40.5", "--longitude", "-104.75", "--altitude", "1580",
                    "--institution", "Kelvane test bench", "-o", "nc", "input/d03045a.spc"},
                   area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dumped = dump_header("-h", "test_site_1_20030214_wind_m0.nc", area.path("nc"));
    const std::string golden =
        fixture::read_file(std::string(KELVANE_SOURCE_DIR) + "/tests/netcdf/golden/test_site_1_20030214_wind_m0.cdl");
    if (const char* update = std::getenv("KELVANE_UPDATE_GOLDEN"); update != nullptr && *update != '\0') {
        std::ofstream(std::string(KELVANE_SOURCE_DIR) + "/tests/netcdf/golden/test_site_1_20030214_wind_m0.cdl")
            << dumped;
    }
    EXPECT_EQ(dumped, golden);
}

TEST(NetcdfEndToEnd, ChunksAlongTimeAreDeflatedAtTheChosenLevel) {
    e2e::scratch_area area("nc-chunks");
    nc_days::write_feature_day(area.path("input"));
    ASSERT_EQ(run_netcdf({"-q", "-o", "one", "input/d03045a.spc"}, area.root()).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "--deflate", "0", "-o", "none", "input/d03045a.spc"}, area.root()).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "--deflate", "6", "-o", "six", "input/d03045a.spc"}, area.root()).status, 0);
    const std::string one = dump_header("-hs", "one/test_site_1_20030214_wind_m0.nc", area.root());
    // Spectra are written only when asked for.
    EXPECT_EQ(one.find("spectrum("), std::string::npos) << one;
    EXPECT_NE(one.find("met_value(time, met)"), std::string::npos) << one;
    EXPECT_NE(one.find("VEL:_ChunkSizes = 256, 6 ;"), std::string::npos) << one;
    EXPECT_NE(one.find("time:_ChunkSizes = 256 ;"), std::string::npos) << one;
    EXPECT_NE(one.find("VEL:_DeflateLevel = 1 ;"), std::string::npos) << one;
    EXPECT_NE(one.find("height:_DeflateLevel = 1 ;"), std::string::npos) << one;
    // The shuffle goes where it makes the file smaller: not on the moments.
    EXPECT_NE(one.find("height:_Shuffle = \"true\" ;"), std::string::npos) << one;
    EXPECT_NE(one.find("time:_Shuffle = \"true\" ;"), std::string::npos) << one;
    EXPECT_EQ(one.find("VEL:_Shuffle"), std::string::npos) << one;
    EXPECT_NE(dump_header("-hs", "six/test_site_1_20030214_wind_m0.nc", area.root()).find("VEL:_DeflateLevel = 6 ;"),
              std::string::npos);
    const std::string none = dump_header("-hs", "none/test_site_1_20030214_wind_m0.nc", area.root());
    EXPECT_EQ(none.find("_DeflateLevel"), std::string::npos) << none;
    EXPECT_NE(none.find("VEL:_ChunkSizes = 256, 6 ;"), std::string::npos) << none;
}

}  // namespace
