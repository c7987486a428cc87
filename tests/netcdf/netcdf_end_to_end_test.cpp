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
#include "netcdf_runs.h"
#include "same_records.h"
#include "text_from_netcdf.h"

namespace {

using nc_runs::run_netcdf;
using nc_runs::netcdf_names;

using nc_text::expect_same_records;

bool all_fill(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v == NC_FILL_FLOAT; });
}

// The variables of a file with their dimension names, one line each.
std::string variable_list(const nc_read::dataset& nc) {
    std::string out;
    int count = 0;
    nc_inq_nvars(nc.id(), &count);
    for (int v = 0; v < count; ++v) {
        char name[NC_MAX_NAME + 1];
        nc_type type = NC_NAT;
        int ndims = 0;
        nc_inq_var(nc.id(), v, name, &type, &ndims, nullptr, nullptr);
        std::vector<int> dims(static_cast<std::size_t>(ndims));
        nc_inq_vardimid(nc.id(), v, dims.data());
        out += std::string(name) + " " + std::to_string(type) + " (";
        for (int d : dims) {
            char dim[NC_MAX_NAME + 1];
            std::size_t length = 0;
            nc_inq_dim(nc.id(), d, dim, &length);
            // time grows, range is the mode's, string_length the site name's.
            const std::string n = dim;
            out += n + (n == "time" || n == "range" || n == "string_length" ? "" : "=" + std::to_string(length)) + " ";
        }
        out += ")\n";
    }
    return out;
}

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
    // The RASS file carries the second moment set the text's second block
    // comes from; the sample's wind records carry none, and their files
    // have it all the same, as fill.
    nc_read::dataset rass(area.path("nc/kestrel_ridge_test_site_20030214_rass_m2.nc"));
    EXPECT_TRUE(all_fill(morning.floats("VEL_2")));
    EXPECT_FALSE(all_fill(rass.floats("VEL_2")));
    EXPECT_FALSE(all_fill(rass.floats("AUX_2")));
}

// The spectrum of every gate of every dwell: each point p in one of the
// windows holds the value the fixture stored at p, every other point fill;
// and the Doppler velocities of the points ascend from -v by 2v/N with
// zero at point N/2 + 1, v the dwell's Nyquist velocity.
void expect_spectra_at_their_points(const nc_read::dataset& nc, const std::vector<int>& records, std::size_t gates,
                                    const std::vector<std::pair<int, int>>& windows) {
    const std::size_t n = nc_days::feature_pts;
    ASSERT_EQ(nc.dimension("spectral_point"), n);
    std::vector<float> numbers;
    for (std::size_t p = 1; p <= n; ++p) numbers.push_back(static_cast<float>(p));
    EXPECT_EQ(nc.floats("spectral_point"), numbers);
    const std::vector<float> spectrum = nc.floats("spectrum");
    const std::vector<float> velocity = nc.floats("doppler_velocity");
    const std::vector<float> nyquist = nc.floats("nyquist_velocity");
    ASSERT_EQ(spectrum.size(), records.size() * gates * n);
    ASSERT_EQ(velocity.size(), records.size() * n);
    ASSERT_EQ(nyquist.size(), records.size());
    for (std::size_t d = 0; d < records.size(); ++d) {
        // The scale the moments were decoded with: 2.998e8 / (4 f T nci nrx).
        const double v = 2.998e8 / (4.0 * 44900 * 1e4 * nc.doubles("pulse_period")[d] *
                                    nc.floats("n_coherent_integrations")[d] * nc.floats("n_receivers")[d]);
        EXPECT_NEAR(nyquist[d], v, v * 1e-5) << "dwell " << d;
        for (std::size_t j = 0; j < n; ++j)
            EXPECT_FLOAT_EQ(velocity[d * n + j],
                            static_cast<float>((static_cast<double>(j) - 8.0) * 2.0 * nyquist[d] / 16.0))
                << "dwell " << d << " position " << j;
        for (std::size_t g = 0; g < gates; ++g)
            for (std::size_t j = 0; j < n; ++j) {
                const int point = static_cast<int>(j) + 1;
                const bool covered = std::any_of(windows.begin(), windows.end(), [point](const auto& w) {
                    return point >= w.first && point <= w.second;
                });
                ASSERT_EQ(spectrum[(d * gates + g) * n + j],
                          covered ? nc_days::feature_spectrum_value(records[d], static_cast<int>(g), point)
                                  : NC_FILL_FLOAT)
                    << "dwell " << d << " gate " << g << " point " << point;
            }
    }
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

    // The dwells' ids are their time stamps.
    const int records[3] = {0, 1, 5};
    const std::vector<nc_days::feature_record> stamps = nc_days::feature_records();
    EXPECT_EQ(day1.doubles("profile"), (std::vector<double>{static_cast<double>(stamps[0].time),
                                                            static_cast<double>(stamps[1].time),
                                                            static_cast<double>(stamps[5].time)}));

    // Met values as stored, by position in the header block's list, with the
    // instrument codes beside them; the other positions are fill.
    ASSERT_EQ(day1.dimension("met"), 210u);
    const std::vector<float> codes = day1.floats("met_instrument_code");
    const std::vector<float> met = day1.floats("met_value");
    ASSERT_EQ(codes.size(), 3u * 210u);
    for (int d = 0; d < 3; ++d)
        for (int m = 0; m < 210; ++m) {
            const std::size_t at = static_cast<std::size_t>(d * 210 + m);
            EXPECT_EQ(codes[at], m < 2 ? nc_days::feature_met_codes[static_cast<std::size_t>(m)] : NC_FILL_SHORT)
                << d << " " << m;
            EXPECT_EQ(met[at], m < 2 ? nc_days::feature_met_value(records[d], m) : NC_FILL_FLOAT) << d << " " << m;
        }

    // Wind records of type 16 with a second window in use carry a second
    // moment set, which the text leaves out.
    const std::vector<float> aux = day1.floats("AUX_2");
    ASSERT_EQ(aux.size(), 3u * 6u);
    for (int d = 0; d < 3; ++d)
        for (int g = 0; g < 6; ++g) EXPECT_EQ(aux[d * 6 + g], static_cast<float>((-40 + records[d]) * 0.1));
    const std::vector<float> snr_2 = day1.floats("SNR_2");
    EXPECT_EQ(snr_2[6 + 2], static_cast<float>((700 - 22) * static_cast<double>(0.01f)));

    // Only record 1 has dc power; the others read as fill values, and the
    // other mode's file, whose dwells have none, has only fill.
    const std::vector<float> dc = day1.floats("DC_POWER");
    ASSERT_EQ(dc.size(), 3u * 6u);
    for (int g = 0; g < 6; ++g) {
        EXPECT_EQ(dc[g], NC_FILL_FLOAT);
        EXPECT_FLOAT_EQ(dc[6 + g], static_cast<float>(std::pow(10.0, (2000 + g) * 0.001)));
        EXPECT_EQ(dc[12 + g], NC_FILL_FLOAT);
    }
    EXPECT_TRUE(all_fill(nc_read::dataset(area.path("nc/test_site_1_20030214_wind_m1.nc")).floats("DC_POWER")));

    // Spectra on the mode's 16 points, each at its point number: window 1
    // (points 3 to 7) and window 2 (points 10 to 13) of each gate, the
    // points between and around them fill.
    expect_spectra_at_their_points(day1, {0, 1, 5}, 6, {{3, 7}, {10, 13}});
}

// Days that carry different blocks give files of one layout: the sample
// day's dwells carry no met values, no dc power and, in wind mode, no second
// moment set; the feature day's carry them all, with another met list. With
// --spectra (the sample day with the feature day's 16 points), the same.
TEST(NetcdfEndToEnd, EveryFileHasTheSameVariablesWhateverItsDwellsCarry) {
    e2e::scratch_area area("nc-layout");
    nc_days::write_feature_day(area.path("feature"));
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("sample")}, {area.root()}).status, 0);
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {"--spectra", "--points", "16", "--records", "300",
                                                     area.path("sample_spectra")},
                               {area.root()})
                  .status,
              0);
    for (const auto& [options, inputs] :
         {std::pair{std::vector<std::string>{}, std::vector<std::string>{"feature/d03045a.spc", "sample/d03045a.mom"}},
          std::pair{std::vector<std::string>{"--spectra"},
                    std::vector<std::string>{"feature/d03045a.spc", "sample_spectra/d03045a.spc"}}}) {
        const std::string out = options.empty() ? "plain" : "spectra";
        std::vector<std::string> args = {"-q", "-o", out};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        const e2e::run_result r = run_netcdf(args, area.root());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> names = netcdf_names(area.path(out));
        ASSERT_EQ(names.size(), 8u) << out;  // four of each day
        const auto layout_of = [&](const std::string& name) {
            std::string layout = variable_list(nc_read::dataset(area.path(out + "/" + name)));
            // The RASS mode has 2048 points; every other dimension is the same.
            const std::string rass = "spectral_point=2048";
            for (std::size_t at = layout.find(rass); at != std::string::npos; at = layout.find(rass, at))
                layout.replace(at, rass.size(), "spectral_point=16");
            return layout;
        };
        const std::string first = layout_of(names[0]);
        EXPECT_NE(first.find("met_instrument_code 3 (time met=210 )"), std::string::npos) << first;
        EXPECT_EQ(first.find("spectrum 5 (time range spectral_point=16 )") != std::string::npos, !options.empty())
            << first;
        for (const std::string& name : names) EXPECT_EQ(layout_of(name), first) << out << "/" << name;
    }
}

// The sample spectra day draws each gate's echo at its velocity: where the
// echo stands well above the noise, the peak of the spectrum over the
// doppler_velocity axis (the top point and its neighbours, a parabola
// through their logarithms) lies on VEL, a small part of a point apart.
TEST(NetcdfEndToEnd, SpectralPeaksOfTheSampleSpectraDayLieOnTheVelocities) {
    e2e::scratch_area area("nc-peaks");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {"--spectra", "--records", "400", area.path("input")},
                               {area.root()})
                  .status,
              0);
    const e2e::run_result r = run_netcdf({"-q", "--spectra", "-o", "nc", "input/d03045a.spc"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t files = 0;
    for (const std::string& name : netcdf_names(area.path("nc"))) {
        nc_read::dataset nc(area.path("nc/" + name));
        const std::size_t gates = nc.dimension("range"), n = nc.dimension("spectral_point");
        const std::vector<float> spectrum = nc.floats("spectrum");
        const std::vector<float> velocity = nc.floats("doppler_velocity");
        const std::vector<float> nyquist = nc.floats("nyquist_velocity");
        const std::vector<float> vel = nc.floats("VEL");
        const std::vector<float> snr = nc.floats("SNR");
        std::vector<double> off;  // |peak - VEL| in points
        for (std::size_t d = 0; d < nyquist.size(); ++d) {
            const double step = 2.0 * nyquist[d] / static_cast<double>(n);
            for (std::size_t g = 0; g < gates; ++g) {
                if (snr[d * gates + g] < 10.0f) continue;
                const float* s = &spectrum[(d * gates + g) * n];
                const std::size_t k = static_cast<std::size_t>(std::max_element(s, s + n) - s);
                if (k == 0 || k + 1 == n) continue;
                const double a = std::log(s[k - 1]), b = std::log(s[k]), c = std::log(s[k + 1]);
                const double peak = velocity[d * n + k] + 0.5 * (a - c) / (a - 2 * b + c) * step;
                off.push_back(std::abs(peak - vel[d * gates + g]) / step);
            }
        }
        if (name.find("_rass_") != std::string::npos && off.empty()) continue;
        ASSERT_GT(off.size(), 100u) << name;
        std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2), off.end());
        EXPECT_LT(off[off.size() / 2], 0.1) << name;
        ++files;
    }
    EXPECT_GE(files, 3u);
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
    // Ids are the time stamps, so the two files' ids never meet.
    EXPECT_EQ(day45.doubles("profile").back(), static_cast<double>(fixture::utc_seconds(2003, 1, 45, 12, 0, 150)));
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

// A mode without gates has one gate of fill values, at the mode's first
// gate height, here 0 m (the first gate's delay is the delay correction):
// heights of 0 are values to write, not an absent variable.
TEST(NetcdfEndToEnd, AModeWithoutGatesKeepsItsFirstHeightsOfZero) {
    e2e::scratch_area area("nc-no-gates");
    fixture::site_desc site = e2e::five_beam_site(0);
    site.modes[0].first_gate_delay_ns = site.modes[0].delay_correction_ns;
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    fixture::data_file data;
    for (int k = 0; k < 3; ++k) {
        fixture::record_desc r;
        r.type_code = 1100;
        r.header_offset = offset;
        r.time = e2e::day45(3, 0, 30 * k);
        r.beam = static_cast<std::int16_t>(k == 2 ? 4 : k);
        data.add_record(r);
    }
    e2e::write_day(area.path("input"), "d03045a.mom", header, data);
    ASSERT_EQ(run_netcdf({"-q", "-o", "nc", "input/d03045a.mom"}, area.root()).status, 0);
    nc_read::dataset nc(area.path("nc/kestrel_ridge_20030214_wind_m0.nc"));
    ASSERT_EQ(nc.dimension("range"), 1u);
    ASSERT_EQ(e2e::first_height_m(site.modes[0], 9000), 0);
    EXPECT_EQ(nc.floats("height"), std::vector<float>(3, 0.0f));
    EXPECT_TRUE(all_fill(nc.floats("VEL")));
}

// Spectra kept as windows in the file (type code 17): window 1 and then
// window 2 of each item, which the reader turns round; in the NetCDF file
// each point stands at its point number all the same.
TEST(NetcdfEndToEnd, SpectraInWindowStorageStandAtTheirPointNumbers) {
    e2e::scratch_area area("nc-window-storage");
    const fixture::site_desc site = nc_days::feature_site();
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    fixture::data_file data(1);
    for (int k = 0; k < 3; ++k) {
        fixture::record_desc r;
        r.type_code = 3117;
        r.flags = 1;
        r.header_offset = offset;
        r.time = e2e::day45(2, 0, 30 * k);
        r.beam = 0;
        r.coherent_integrations = site.modes[0].coherent_integrations;
        r.mode_count = site.modes[0].mode_count;
        for (int g = 0; g < 6; ++g) fixture::put_item(r.data_block, fixture::full_item{1, 2, 3, 4, std::nullopt});
        for (int g = 0; g < 6; ++g) fixture::put_item(r.data_block, fixture::full_item_2{5, 6, 7, 8});
        for (int i = 0; i < 6; ++i) {
            for (int p = 3; p <= 7; ++p) fixture::put_f32(r.data_block, nc_days::feature_spectrum_value(k, i, p));
            for (int p = 10; p <= 13; ++p) fixture::put_f32(r.data_block, nc_days::feature_spectrum_value(k, i, p));
        }
        data.add_record(r);
    }
    e2e::write_day(area.path("input"), "d03045a.spc", header, data);
    const e2e::run_result r = run_netcdf({"-q", "--spectra", "-o", "nc", "input/d03045a.spc"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    nc_read::dataset nc(area.path("nc/test_site_1_20030214_wind_m0.nc"));
    expect_spectra_at_their_points(nc, {0, 1, 2}, 6, {{3, 7}, {10, 13}});
}

// Later header blocks change the windows and the mode's points: a narrower
// second window fills fewer points; a mode of more points than the file's
// (the first dwell's) loses the points beyond them, and a warning says so.
TEST(NetcdfEndToEnd, SpectraOfOtherWindowsStandAtTheirPointsAndPointsBeyondTheFilesAreReported) {
    e2e::scratch_area area("nc-windows");
    struct block_case {
        std::int16_t pts, window2_start, window2_points;
    };
    const std::vector<block_case> blocks = {{16, 10, 4}, {16, 10, 2}, {32, 14, 6}};
    fixture::header_file header;
    fixture::data_file data(1);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        fixture::site_desc site = nc_days::feature_site();
        site.modes[0].pts = blocks[k].pts;
        site.window2_start = blocks[k].window2_start;
        site.window2_points = blocks[k].window2_points;
        fixture::record_desc r;
        r.type_code = 3100;
        r.flags = 1;
        r.header_offset = header.add_block(e2e::block_of(site));
        r.time = e2e::day45(2, 0, 30 * static_cast<int>(k));
        r.beam = 0;
        r.coherent_integrations = site.modes[0].coherent_integrations;
        r.mode_count = site.modes[0].mode_count;
        for (int g = 0; g < 6; ++g) fixture::put_item(r.data_block, fixture::full_item{1, 2, 3, 4, std::nullopt});
        for (int i = 0; i < 6; ++i)
            for (int p = 1; p <= blocks[k].pts; ++p)
                fixture::put_f32(r.data_block, nc_days::feature_spectrum_value(static_cast<int>(k), i, p));
        data.add_record(r);
    }
    e2e::write_day(area.path("input"), "d03045a.spc", header, data);
    const e2e::run_result r = run_netcdf({"--spectra", "-o", "nc", "input/d03045a.spc"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("test_site_1_20030214_wind_m0.nc: spectral windows reach beyond the file's 16 spectral "
                         "points (the first dwell's); their points beyond are left out"),
              std::string::npos)
        << r.err;
    nc_read::dataset nc(area.path("nc/test_site_1_20030214_wind_m0.nc"));
    ASSERT_EQ(nc.dimension("spectral_point"), 16u);
    const std::vector<std::vector<std::pair<int, int>>> placed = {
        {{3, 7}, {10, 13}}, {{3, 7}, {10, 11}}, {{3, 7}, {14, 16}}};
    const std::vector<float> spectrum = nc.floats("spectrum");
    const std::vector<float> velocity = nc.floats("doppler_velocity");
    const std::vector<float> nyquist = nc.floats("nyquist_velocity");
    ASSERT_EQ(spectrum.size(), 3u * 6u * 16u);
    for (std::size_t d = 0; d < 3; ++d) {
        // The velocities follow each dwell's own points: the 32-point mode
        // has its zero at point 17, beyond the file's points.
        const double points = blocks[d].pts;
        for (std::size_t j = 0; j < 16; ++j)
            EXPECT_FLOAT_EQ(velocity[d * 16 + j],
                            static_cast<float>((static_cast<double>(j) - points / 2) * 2.0 * nyquist[d] / points))
                << d << " " << j;
        for (std::size_t g = 0; g < 6; ++g)
            for (int point = 1; point <= 16; ++point) {
                const bool covered = std::any_of(placed[d].begin(), placed[d].end(), [point](const auto& w) {
                    return point >= w.first && point <= w.second;
                });
                ASSERT_EQ(spectrum[(d * 6 + g) * 16 + static_cast<std::size_t>(point - 1)],
                          covered ? nc_days::feature_spectrum_value(static_cast<int>(d), static_cast<int>(g), point)
                                  : NC_FILL_FLOAT)
                    << "dwell " << d << " gate " << g << " point " << point;
            }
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
