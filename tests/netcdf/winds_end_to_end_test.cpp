// kelvane-netcdf --winds on the sample day, run as a program in a scratch
// folder: the winds files beside the moments files, the generator's wind
// recovered within its scatter, the moments files left as they are, and
// the same winds whatever order and repetition the dwells come in.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netcdf_reading.h"
#include "netcdf_runs.h"
#include "sample_wind_profile.h"

namespace {

using nc_runs::has;
using nc_runs::netcdf_names;
using nc_runs::run_netcdf;

constexpr float fill = NC_FILL_FLOAT;
const std::string site = "kestrel_ridge_test_site_20030214_";

struct error_stats {
    double sum_sq = 0.0, max = 0.0;
    std::size_t count = 0;
    void add(double error) {
        sum_sq += error * error;
        max = std::max(max, std::abs(error));
        ++count;
    }
    double rms() const { return count ? std::sqrt(sum_sq / static_cast<double>(count)) : 0.0; }
};

void write_sample_day(const e2e::scratch_area& area, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = options;
    args.push_back("input");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, args, {area.root()}).status, 0);
}

// Every file written, as ncdump prints it, without the lines that name the
// run's time and the library.
std::map<std::string, std::string> dumps_of(const std::string& dir, const std::string& part) {
    std::map<std::string, std::string> out;
    for (const std::string& name : netcdf_names(dir)) {
        if (!has(name, part)) continue;
        const e2e::run_result r = e2e::run_program(KELVANE_NCDUMP, {dir + "/" + name}, {"."});
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string text;
        for (std::string line; std::getline(in, line);)
            if (!has(line, ":_NCProperties") && !has(line, ":history = ") && !has(line, ":input_files = "))
                text += line + "\n";
        out[name] = text;
    }
    return out;
}

// The sample day's winds against the generator's wind. The radial
// velocities scatter by 0.3 m/s (at most 0.9 m/s) about the true ones; a
// period holds five or six dwells of each beam, so a consensus mean
// scatters by about 0.3 / sqrt(5) = 0.13 m/s, and u or v, the difference of
// two opposite beams over 2 cos(66.5 degrees), by about 0.24 m/s. The
// tolerance is an RMS of 0.3 m/s for u and v and 0.15 m/s for w, and no
// value off by more than 1.5 m/s (u, v) or 0.6 m/s (w), which a plain mean
// of the values would miss by far: one value in 25 is an outlier 4 to
// 10 m/s off. Heights up to 4 km only: above, the echo is lost in the noise
// at night and the velocities there are random.
TEST(winds, the_sample_days_winds_recover_the_generators_wind) {
    e2e::scratch_area area("winds-sample");
    write_sample_day(area);
    const e2e::run_result r = run_netcdf({"-q", "--winds", "-o", "nc", "input/d03045a.mom"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(netcdf_names(area.path("nc")),
              (std::vector<std::string>{site + "rass_m2.nc", site + "wind_m0.nc", site + "wind_m1.nc",
                                        site + "wind_m1_2.nc", site + "winds_m0.nc", site + "winds_m1.nc",
                                        site + "winds_m1_2.nc"}));
    // The low mode all day; the high mode's gates change at noon, so its
    // morning and afternoon are files of their own, as the moments are.
    const std::map<std::string, std::pair<double, std::size_t>> first_period_and_count = {
        {"winds_m0.nc", {900.0, 48}}, {"winds_m1.nc", {900.0, 24}}, {"winds_m1_2.nc", {43200.0 + 900.0, 24}}};
    error_stats horizontal, vertical;
    std::size_t compared = 0, left_out = 0, outliers_left_out = 0;
    for (const auto& [name, expected] : first_period_and_count) {
        const nc_read::dataset ds(area.path("nc/" + site + name));
        EXPECT_EQ(ds.int_attribute("", "averaging_period_s"), 1800) << name;
        EXPECT_EQ(ds.text("", "velocity_positive"), "away");
        EXPECT_EQ(ds.text("", "featureType"), "timeSeriesProfile");
        const std::vector<double> time = ds.doubles("time");
        const std::vector<double> bounds = ds.doubles("time_bounds");
        ASSERT_EQ(time.size(), expected.second) << name;
        for (std::size_t t = 0; t < time.size(); ++t) {
            EXPECT_EQ(time[t], expected.first + 1800.0 * static_cast<double>(t)) << name;
            EXPECT_EQ(bounds[2 * t], time[t] - 900.0);
            EXPECT_EQ(bounds[2 * t + 1], time[t] + 900.0);
        }
        EXPECT_EQ(ds.floats("beam_azimuth"), (std::vector<float>{0, 90, 180, 270, 0})) << name;
        EXPECT_EQ(ds.floats("beam_elevation"), (std::vector<float>{66.5f, 66.5f, 66.5f, 66.5f, 90.0f})) << name;
        const std::vector<float> height = ds.floats("height");
        const std::vector<float> u = ds.floats("eastward_wind"), v = ds.floats("northward_wind"),
                                 w = ds.floats("upward_air_velocity"), speed = ds.floats("wind_speed"),
                                 from = ds.floats("wind_from_direction");
        ASSERT_EQ(u.size(), time.size() * height.size());
        for (std::size_t t = 0; t < time.size(); ++t) {
            for (std::size_t h = 0; h < height.size(); ++h) {
                if (height[h] > 4000.0f) continue;
                const std::size_t k = t * height.size() + h;
                if (u[k] == fill) {
                    ++left_out;
                    continue;
                }
                ++compared;
                const sample_wind::wind_at_height want = sample_wind::wind_profile(height[h] / 1000.0, time[t] / 3600.0);
                horizontal.add(u[k] - want.east);
                horizontal.add(v[k] - want.north);
                vertical.add(w[k] - want.up);
                EXPECT_NEAR(speed[k], std::hypot(u[k], v[k]), 1e-4);
                const double deg = std::fmod(std::atan2(-u[k], -v[k]) * 180.0 / sample_wind::pi + 360.0, 360.0);
                EXPECT_NEAR(from[k], deg, 1e-3);
            }
        }
        const std::vector<float> n_consensus = ds.floats("n_consensus"), n_dwells = ds.floats("n_dwells");
        for (std::size_t k = 0; k < n_dwells.size(); ++k) {
            EXPECT_TRUE(n_dwells[k] == 5 || n_dwells[k] == 6) << name << " " << n_dwells[k];
            if (n_consensus[k] < n_dwells[k]) ++outliers_left_out;
        }
    }
    EXPECT_GT(compared, 2000u);
    EXPECT_EQ(left_out, 0u);
    EXPECT_LT(horizontal.rms(), 0.3);
    EXPECT_LT(horizontal.max, 1.5);
    EXPECT_LT(vertical.rms(), 0.15);
    EXPECT_LT(vertical.max, 0.6);
    // The outliers were there and the consensus left them out.
    EXPECT_GT(outliers_left_out, 500u);
}

// With --winds the moments files are what they are without it; the dwells
// given twice, and a second day before the first, give the same winds; the
// sign option negates them.
TEST(winds, the_same_winds_from_repeated_inputs_and_moments_files_unchanged) {
    e2e::scratch_area area("winds-inputs");
    write_sample_day(area, {"--records", "600"});
    write_sample_day(area, {"--records", "600", "--date", "2003-02-15"});
    const std::string day = "input/d03045a.mom", next = "input/d03046a.mom";
    ASSERT_EQ(run_netcdf({"-q", "-o", "plain", day}, area.root()).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "--winds", "-o", "once", day}, area.root()).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "--winds", "-o", "twice", next, day, day}, area.root()).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "--winds", "--velocity-positive=toward", "-o", "toward", day}, area.root()).status, 0);

    EXPECT_EQ(dumps_of(area.path("plain"), "_wind_"), dumps_of(area.path("once"), "_wind_"));
    const auto once = dumps_of(area.path("once"), "_winds_");
    ASSERT_EQ(once.size(), 3u);  // the low mode, the high mode's morning and afternoon
    const auto twice = dumps_of(area.path("twice"), "_winds_");
    for (const auto& [name, text] : once) {
        ASSERT_EQ(twice.count(name), 1u) << name;
        EXPECT_EQ(twice.at(name), text) << name;
    }
    EXPECT_EQ(twice.size(), 6u);

    const std::string m0 = "/kestrel_ridge_test_site_20030214_winds_m0.nc";
    const nc_read::dataset away(area.path("once") + m0), toward(area.path("toward") + m0);
    EXPECT_EQ(toward.text("", "velocity_positive"), "toward");
    for (const char* variable : {"eastward_wind", "northward_wind", "upward_air_velocity", "radial_velocity_consensus"}) {
        const std::vector<float> a = away.floats(variable), b = toward.floats(variable);
        ASSERT_EQ(a.size(), b.size());
        std::size_t values = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k] == fill, b[k] == fill) << variable << " " << k;
            if (a[k] == fill) continue;
            ++values;
            EXPECT_NEAR(b[k], -a[k], 1e-4) << variable << " " << k;
        }
        EXPECT_GT(values, 0u) << variable;
    }
}

// A winds file whose name is taken fails the run before any file takes its
// name: the moments files are not left behind either; with --overwrite the
// run goes through.
TEST(winds, a_taken_winds_name_fails_the_whole_run) {
    e2e::scratch_area area("winds-taken");
    write_sample_day(area, {"--records", "120"});
    ASSERT_TRUE(fixture::write_file(area.path("nc/" + site + "winds_m1.nc"), std::vector<std::uint8_t>{'x'}));
    const e2e::run_result r = run_netcdf({"-q", "--winds", "-o", "nc", "input/d03045a.mom"}, area.root());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, site + "winds_m1.nc")) << r.err;
    EXPECT_EQ(e2e::list_dir(area.path("nc")), std::vector<std::string>{site + "winds_m1.nc"});
    EXPECT_EQ(fixture::read_file(area.path("nc/" + site + "winds_m1.nc")), "x");

    const e2e::run_result again =
        run_netcdf({"-q", "--winds", "--overwrite", "-o", "nc", "input/d03045a.mom"}, area.root());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(netcdf_names(area.path("nc")).size(), 7u);
    const nc_read::dataset ds(area.path("nc/" + site + "winds_m1.nc"));
    EXPECT_EQ(ds.dimension("beam"), 5u);
}

}  // namespace
