// A mode's dwells kept and turned into a period's winds: dwells of four
// oblique beams and a vertical one in a known wind, given out of order,
// some twice, with outliers and gates without value.
#include "winds/period_winds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "walk/owned_record.h"
#include "winds/wind_direction.h"

namespace kelvane {
namespace {

constexpr std::int64_t midnight = 1045180800;  // 2003-02-14T00:00:00Z

struct beam_layout {
    std::int16_t azimuth;
    std::int16_t stored_elevation;  // hundredths of a degree
    int first_height_m;
    int spacing_m;
};

const std::vector<beam_layout> beams = {
    {0, 7500, 97, 48}, {90, 7500, 97, 48}, {180, 7500, 97, 48}, {270, 7500, 97, 48}, {0, 9000, 90, 50}};
constexpr int gates = 6;

// The wind at a height in m: it turns and strengthens with height, with a
// slow upward wind that grows too.
wind_components wind_at(double height_m) {
    return {2.0 + 0.01 * height_m, -3.0 + 0.004 * height_m, 0.1 + 0.0005 * height_m};
}

struct dwell {
    std::int64_t since_midnight;
    std::size_t beam;
    std::vector<float> velocity;
};

record_value value_of(const dwell& d) {
    const beam_layout& b = beams[d.beam];
    record_value r;
    r.time_stamp = static_cast<std::int32_t>(midnight + d.since_midnight);
    r.azimuth = b.azimuth;
    r.stored_elevation = b.stored_elevation;
    r.elevation_deg = b.stored_elevation / 100.0;
    r.first_height_m = b.first_height_m;
    r.height_spacing_m = b.spacing_m;
    r.nhts = gates;
    r.decoded.velocity = d.velocity;
    return r;
}

// The beam's radial velocity at each gate, plus an offset.
std::vector<float> radials(std::size_t beam, double offset) {
    const beam_layout& b = beams[beam];
    std::vector<float> v;
    for (int g = 0; g < gates; ++g)
        v.push_back(static_cast<float>(radial_of(wind_at(b.first_height_m + g * b.spacing_m), b.azimuth,
                                                 b.stored_elevation / 100.0) +
                                       offset));
    return v;
}

// Five dwells of every beam in the first period (30 s apart, interleaved),
// small scatter, one outlier per beam; one more dwell given twice.
std::vector<dwell> period_zero() {
    std::vector<dwell> out;
    const double scatter[] = {0.05, -0.05, 0.0, 0.03, 9.0};
    for (int k = 0; k < 5; ++k)
        for (std::size_t b = 0; b < beams.size(); ++b)
            out.push_back({30 * static_cast<std::int64_t>(k * beams.size() + b), b, radials(b, scatter[k])});
    return out;
}

mode_dwells kept(const std::vector<dwell>& dwells) {
    mode_dwells m = make_mode_dwells(1800, midnight);
    for (const dwell& d : dwells) keep_dwell(m, value_of(d));
    return m;
}

TEST(period_winds, recover_the_wind_at_the_oblique_heights) {
    std::vector<dwell> dwells = period_zero();
    // Out of order, and the last dwell again.
    std::swap(dwells.front(), dwells.back());
    dwells.push_back(dwells.front());
    const mode_dwells m = kept(dwells);
    ASSERT_EQ(m.beams.size(), 5u);
    ASSERT_EQ(m.periods.size(), 1u);
    const std::vector<double> heights = mode_heights(m);
    ASSERT_EQ(heights, (std::vector<double>{97, 145, 193, 241, 289, 337}));
    const period_winds p = winds_of_period(m, 0, m.periods.at(0), heights, wind_settings{});
    for (std::size_t b = 0; b < beams.size(); ++b) {
        // The kept beams are in the order they were met.
        std::size_t k = 0;
        while (k < m.beams.size() && (m.beams[k].azimuth != beams[b].azimuth ||
                                      m.beams[k].stored_elevation != beams[b].stored_elevation))
            ++k;
        ASSERT_LT(k, m.beams.size());
        for (int g = 0; g < gates; ++g) {
            const consensus_result& c = p.consensus[k * p.gates + static_cast<std::size_t>(g)];
            EXPECT_EQ(c.dwells, 5) << b;  // the repeated dwell counts once
            EXPECT_EQ(c.n, 4) << b;       // the outlier is left out
            EXPECT_TRUE(c.accepted);
            EXPECT_NEAR(c.mean, radials(b, 0.0075)[static_cast<std::size_t>(g)], 1e-5);
        }
    }
    // The vertical beam's gates span 90 to 340 m: every oblique height lies
    // within its gates, and w is interpolated there (w is linear in height).
    for (std::size_t h = 0; h < heights.size(); ++h) {
        ASSERT_TRUE(p.wind[h].has_value()) << heights[h];
        const wind_components want = wind_at(heights[h]);
        EXPECT_NEAR(p.wind[h]->w, want.w + 0.0075, 1e-5) << heights[h];
        EXPECT_NEAR(p.wind[h]->u, want.u, 1e-4) << heights[h];
        EXPECT_NEAR(p.wind[h]->v, want.v, 1e-4) << heights[h];
    }
}

TEST(period_winds, below_the_vertical_beam_the_three_oblique_fit_stands_in) {
    std::vector<dwell> dwells = period_zero();
    // The vertical beam's first gate is above the lowest oblique height.
    mode_dwells m = make_mode_dwells(1800, midnight);
    for (dwell& d : dwells) {
        record_value r = value_of(d);
        if (d.beam == 4) r.first_height_m = 120;
        keep_dwell(m, r);
    }
    const std::vector<double> heights = mode_heights(m);
    const period_winds p = winds_of_period(m, 0, m.periods.at(0), heights, wind_settings{});
    ASSERT_TRUE(p.wind[0].has_value());
    // u, v and w of the oblique beams alone: their scatter is a common offset.
    const wind_components want = wind_at(97);
    EXPECT_NEAR(p.wind[0]->u, want.u, 1e-4);
    EXPECT_NEAR(p.wind[0]->v, want.v, 1e-4);
    EXPECT_NEAR(p.wind[0]->w, want.w + 0.0075 / std::sin(75.0 * 3.141592653589793 / 180.0), 1e-4);
}

TEST(period_winds, stored_velocities_toward_the_radar_are_negated) {
    std::vector<dwell> dwells = period_zero();
    for (dwell& d : dwells)
        for (float& v : d.velocity) v = -v;
    const mode_dwells m = kept(dwells);
    wind_settings toward;
    toward.positive_toward = true;
    const std::vector<double> heights = mode_heights(m);
    const period_winds p = winds_of_period(m, 0, m.periods.at(0), heights, toward);
    const wind_components want = wind_at(heights[2]);
    ASSERT_TRUE(p.wind[2].has_value());
    EXPECT_NEAR(p.wind[2]->u, want.u, 1e-4);
    EXPECT_NEAR(p.wind[2]->v, want.v, 1e-4);
    EXPECT_NEAR(wind_speed(p.wind[2]->u, p.wind[2]->v), std::hypot(want.u, want.v), 1e-4);
}

TEST(period_winds, a_gate_short_of_consensus_leaves_its_height_without_wind) {
    std::vector<dwell> dwells = period_zero();
    // The east and west beams' third gate has a value in two dwells only:
    // 2 of 5 is short of ceil(0.6 x 5) = 3. Gates past a record's items
    // have none.
    int given[5] = {};
    for (dwell& d : dwells) {
        if (d.beam != 1 && d.beam != 3) continue;
        if (given[d.beam]++ >= 2) d.velocity[2] = std::nanf("");
        if (d.since_midnight == 30) d.velocity.resize(gates - 1);
    }
    const mode_dwells m = kept(dwells);
    const std::vector<double> heights = mode_heights(m);
    const period_winds p = winds_of_period(m, 0, m.periods.at(0), heights, wind_settings{});
    const consensus_result& c = p.consensus[1 * p.gates + 2];
    EXPECT_EQ(c.dwells, 5);
    EXPECT_EQ(c.n, 2);
    EXPECT_FALSE(c.accepted);
    // With the vertical w, the north and south beams alone are parallel.
    EXPECT_FALSE(p.wind[2].has_value());
    EXPECT_TRUE(p.wind[1].has_value());
    EXPECT_EQ(p.consensus[1 * p.gates + 5].n, 3);  // the short record's last gate: no value
    EXPECT_TRUE(p.wind[5].has_value());
}

TEST(period_winds, dwells_go_to_the_period_of_their_time_stamp) {
    std::vector<dwell> dwells;
    for (const std::int64_t t : {0, 1799, 1800, 86399, 5400})
        dwells.push_back({t, 0, radials(0, 0.0)});
    const mode_dwells m = kept(dwells);
    std::vector<std::pair<std::int64_t, int>> got;
    for (const auto& [period, values] : m.periods) got.emplace_back(period, values.dwells[0]);
    EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, int>>{{0, 2}, {1, 1}, {3, 1}, {47, 1}}));
}

// Records that a program keeps, or makes from other inputs than the binary
// files (with elevations in whole degrees, as the text files give them,
// and missing values as the fill value), give the same winds.
TEST(period_winds, owned_records_with_whole_degree_elevations_give_the_same_winds) {
    const std::vector<dwell> dwells = period_zero();
    const mode_dwells direct = kept(dwells);
    std::vector<owned_record> owned;
    for (const dwell& d : dwells) {
        owned.push_back(own_record(value_of(d)));
        record_value& f = owned.back().fields;
        f.stored_elevation = static_cast<std::int16_t>(f.stored_elevation / 100);
        owned.back().velocity.push_back(missing_velocity);  // an item past the gates: not read
    }
    mode_dwells from_owned = make_mode_dwells(1800, midnight);
    for (const owned_record& r : owned) EXPECT_TRUE(keep_dwell(from_owned, view_of(r)));
    EXPECT_FALSE(keep_dwell(from_owned, view_of(owned.front())));  // its time is kept already
    const std::vector<double> heights = mode_heights(direct);
    ASSERT_EQ(mode_heights(from_owned), heights);
    const period_winds a = winds_of_period(direct, 0, direct.periods.at(0), heights, wind_settings{});
    const period_winds b = winds_of_period(from_owned, 0, from_owned.periods.at(0), heights, wind_settings{});
    ASSERT_EQ(a.wind.size(), b.wind.size());
    for (std::size_t h = 0; h < a.wind.size(); ++h) {
        ASSERT_TRUE(a.wind[h] && b.wind[h]) << h;
        EXPECT_EQ(a.wind[h]->u, b.wind[h]->u);
        EXPECT_EQ(a.wind[h]->v, b.wind[h]->v);
        EXPECT_EQ(a.wind[h]->w, b.wind[h]->w);
    }
}

// A time stamp is kept once, whether it comes again in order or after
// later ones.
TEST(period_winds, each_time_stamp_is_kept_once_in_any_order) {
    mode_dwells m = make_mode_dwells(1800, midnight);
    struct arrival {
        std::int64_t since_midnight;
        bool kept;
    };
    const std::vector<arrival> arrivals = {{10, true},  {20, true}, {15, true}, {20, false}, {15, false},
                                           {5, true},   {30, true}, {5, false}, {10, false}, {40, true},
                                           {30, false}, {25, true}, {25, false}};
    for (const arrival& a : arrivals)
        EXPECT_EQ(keep_dwell(m, value_of({a.since_midnight, 0, radials(0, 0.0)})), a.kept) << a.since_midnight;
    EXPECT_EQ(m.periods.at(0).dwells[0], 7);
}

}  // namespace
}  // namespace kelvane
