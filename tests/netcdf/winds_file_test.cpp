// The winds writer driven directly: whatever order the dwells of a day come
// in (periods out of order, a period's dwells split by later ones), the
// file holds the winds worked out from all of them, the same as when they
// come in time order.
#include "netcdf/winds_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "netcdf_reading.h"

namespace {

using kelvane::record_value;

constexpr std::int32_t midnight = 1045180800;  // 2003-02-14T00:00:00Z
constexpr int gates = 8;

struct beam {
    std::int16_t azimuth, stored_elevation;
    std::int32_t first_height_m;
};
const std::vector<beam> beams = {{0, 7500, 100}, {90, 7500, 100}, {180, 7500, 100}, {270, 7500, 100}, {0, 9000, 104}};

// The radial velocity of the wind (u, v, w) along a beam.
double radial(double u, double v, double w, double azimuth_deg, double elevation_deg) {
    const double a = azimuth_deg * 3.14159265358979323846 / 180.0;
    const double e = elevation_deg * 3.14159265358979323846 / 180.0;
    return (u * std::sin(a) + v * std::cos(a)) * std::cos(e) + w * std::sin(e);
}

struct dwell {
    record_value record;
    std::vector<float> velocity;
};

// Thirty dwells of each beam in each of four half-hour periods, in time
// order; the radial velocities of a wind that changes with the period,
// with a scatter, an outlier and a gate without value now and then.
std::vector<dwell> day_of_dwells() {
    std::vector<dwell> out;
    int k = 0;
    for (int t = 0; t < 4 * 1800; t += 60) {
        for (std::size_t b = 0; b < beams.size(); ++b, ++k) {
            dwell d;
            record_value& r = d.record;
            r.time_stamp = midnight + t + static_cast<int>(b) * 10;
            r.hour = static_cast<std::int16_t>((t + static_cast<int>(b) * 10) / 3600);
            r.minute = static_cast<std::int16_t>((t + static_cast<int>(b) * 10) / 60 % 60);
            r.second = static_cast<std::int16_t>((t + static_cast<int>(b) * 10) % 60);
            r.azimuth = beams[b].azimuth;
            r.stored_elevation = beams[b].stored_elevation;
            r.elevation_deg = beams[b].stored_elevation / 100.0;
            r.first_height_m = beams[b].first_height_m;
            r.height_spacing_m = 50;
            r.nhts = gates;
            const double u = 3.0 + t / 1800, v_north = -2.0 + 0.5 * (t / 1800);
            for (int g = 0; g < gates; ++g) {
                float v = static_cast<float>(radial(u, v_north, 0.1, r.azimuth, r.elevation_deg) + 0.01 * g +
                                             0.2 * std::sin(k * 1.7 + g));
                if ((k + g) % 13 == 0) v += 7.0f;
                if ((k * 3 + g) % 17 == 0) v = std::nanf("");
                d.velocity.push_back(v);
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

struct winds_of_file {
    std::vector<float> u, v, w, consensus, n_consensus, n_dwells;
    std::vector<double> time;
};

winds_of_file write_and_read(const std::string& dir, const std::string& name, std::vector<dwell> dwells) {
    kelvane::hold_library_end();
    const kelvane::run_description run;
    kelvane::winds_file file(run, kelvane::wind_settings{});
    kelvane::output_target target;
    target.key.year = 2003;
    target.key.month = 2;
    target.key.day = 14;
    target.final_path = dir + "/" + name;
    target.temp_path = dir + "/." + name + ".tmp";
    kelvane::site_values site;
    site.site_name = "Kestrel";
    for (dwell& d : dwells) d.record.decoded.velocity = d.velocity;
    file.create(target, dwells.front().record, site);
    for (const dwell& d : dwells) file.append(d.record, site, "in");
    file.complete();
    const nc_read::dataset ds(target.temp_path);
    return {ds.floats("eastward_wind"), ds.floats("northward_wind"),     ds.floats("upward_air_velocity"),
            ds.floats("radial_velocity_consensus"), ds.floats("n_consensus"), ds.floats("n_dwells"),
            ds.doubles("time")};
}

TEST(winds_file, dwells_out_of_order_give_the_winds_of_all_of_them) {
    const std::string dir = fixture::make_scratch_dir("winds-file");
    const std::vector<dwell> in_order = day_of_dwells();
    // The first period's first round of beams, then every other dwell from
    // the last backwards: the first period is worked out early, on one dwell
    // of each beam, and must be worked out again.
    std::vector<dwell> backwards(in_order.begin(), in_order.begin() + 5);
    backwards.insert(backwards.end(), in_order.rbegin(), in_order.rend() - 5);
    // Each period's dwells split: the even ones first, then the odd ones.
    std::vector<dwell> split;
    for (const int parity : {0, 1})
        for (std::size_t k = 0; k < in_order.size(); ++k)
            if (k < 5 ? parity == 0 : static_cast<int>(k % 2) == parity) split.push_back(in_order[k]);

    const winds_of_file want = write_and_read(dir, "in_order.nc", in_order);
    ASSERT_EQ(want.time, (std::vector<double>{900, 2700, 4500, 6300}));
    EXPECT_EQ(*std::min_element(want.n_dwells.begin(), want.n_dwells.end()), 30.0f);
    EXPECT_EQ(*std::max_element(want.n_dwells.begin(), want.n_dwells.end()), 30.0f);
    std::size_t winds = 0;
    for (const float u : want.u) winds += u != NC_FILL_FLOAT;
    EXPECT_GT(winds, want.u.size() / 2);
    for (const auto& [name, order] : {std::pair{"backwards.nc", &backwards}, std::pair{"split.nc", &split}}) {
        const winds_of_file got = write_and_read(dir, name, *order);
        EXPECT_EQ(got.time, want.time) << name;
        EXPECT_EQ(got.u, want.u) << name;
        EXPECT_EQ(got.v, want.v) << name;
        EXPECT_EQ(got.w, want.w) << name;
        EXPECT_EQ(got.consensus, want.consensus) << name;
        EXPECT_EQ(got.n_consensus, want.n_consensus) << name;
        EXPECT_EQ(got.n_dwells, want.n_dwells) << name;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
