/*
 * Checks three steps behind a wind profile: choosing its heights from the beams' gates,
 * interpolating vertical-beam values to a height, and sorting times into periods counted from
 * midnight.
 */
#include "winds/profile_heights.h"

#include <gtest/gtest.h>

#include <vector>

#include "winds/wind_period.h"

namespace kelvane {
namespace {

TEST(profile_heights, come_from_the_oblique_beam_of_lowest_azimuth) {
    const std::vector<beam_gates> beams = {{0.0, 90.0, 150, 60, 3},
                                           {180.0, 75.0, 110, 55, 2},
                                           {90.0, 75.0, 100, 50, 4},
                                           {90.0, 70.0, 90, 50, 2}};
    // The vertical beam is passed over despite its azimuth of 0. Two oblique beams share azimuth
    // 90, and the one at 70 degrees supplies the heights: 90 and 90 + 50.
    EXPECT_EQ(profile_heights(beams), (std::vector<double>{90, 140}));
    // With no oblique beam the vertical one's own gates serve.
    EXPECT_EQ(profile_heights(std::vector<beam_gates>{beams[0]}), (std::vector<double>{150, 210, 270}));
    EXPECT_TRUE(profile_heights({}).empty());
}

TEST(profile_heights, vertical_values_are_interpolated_never_extrapolated) {
    const beam_gates vertical{0.0, 90.0, 100, 100, 4};
    const std::vector<std::optional<double>> values = {1.0, 3.0, std::nullopt, 7.0};
    struct height_case {
        double height;
        std::optional<double> value;
    };
    // Gates lie at 100, 200, 300 and 400, so 175 gives 1.0 + 0.75 x 2.0 = 2.5.
    const std::vector<height_case> cases = {
        {100, 1.0},           // the first gate
        {150, 2.0},           // between the first two
        {175, 2.5},           //
        {200, 3.0},           // a gate's own value
        {250, std::nullopt},  // next to a gate without value
        {400, 7.0},           // the last gate
        {99.9, std::nullopt}, // below the first gate
        {400.1, std::nullopt} // above the last
    };
    for (const height_case& c : cases) {
        const std::optional<double> got = interpolate_at(vertical, values, c.height);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.height;
        if (got) {
            EXPECT_NEAR(*got, *c.value, 1e-12) << c.height;
        }
    }
}

TEST(wind_period, periods_are_aligned_to_the_utc_day) {
    const std::int64_t midnight = 1045180800;  // 2003-02-14T00:00:00Z
    struct period_case {
        std::int64_t since_midnight;
        int period_s;
        std::int64_t period;
    };
    // The second before midnight belongs to period -1: the division has to round down, as
    // truncation would put it in period 0.
    for (const period_case& c : {period_case{0, 1800, 0}, period_case{1799, 1800, 0}, period_case{1800, 1800, 1},
                                 period_case{86399, 1800, 47}, period_case{-1, 1800, -1}, period_case{3600, 3600, 1},
                                 period_case{59, 60, 0}}) {
        EXPECT_EQ(period_of(midnight + c.since_midnight, midnight, c.period_s), c.period) << c.since_midnight;
    }
    // Bounds are seconds from midnight, and the end, 7200, is already the first second of period
    // 4.
    const period_bounds b = bounds_of(3, 1800);
    EXPECT_EQ(b.start, 5400);
    EXPECT_EQ(b.end, 7200);
    EXPECT_DOUBLE_EQ(b.centre(), 6300.0);
    for (const int s : {60, 600, 1800, 3600, 86400}) EXPECT_TRUE(divides_the_day(s)) << s;
    // 86400 / 420 leaves a remainder, and zero or negative lengths are refused too.
    for (const int s : {0, -60, 420, 86401}) EXPECT_FALSE(divides_the_day(s)) << s;
}

}  // namespace
}  // namespace kelvane
