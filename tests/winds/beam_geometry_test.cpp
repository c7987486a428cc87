/*
 * Checks the beam geometry in both directions against one known wind: the wind is projected onto
 * each beam, and solving those radial velocities must give it back. The shared wind and beam
 * constants belong together, so a change to one means recomputing the other and the expected speed
 * and direction. Further tests cover noisy beams, beam sets that leave the wind undetermined, the
 * vertical threshold and the direction convention.
 */
#include "winds/beam_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "winds/wind_direction.h"

namespace kelvane {
namespace {

// u = 10, v = -5, w = 0.2 m/s seen by four beams at 75 degrees and a vertical one.
const wind_components wind{10.0, -5.0, 0.2};
// Fields are azimuth, elevation and radial velocity, positive away from the radar: north gives -5
// cos 75 + 0.2 sin 75 = -1.100910. Tests pick beams by index, so keep this order.
const std::vector<beam_radial> four_beams = {
    {0.0, 75.0, -1.100910}, {90.0, 75.0, 2.781376}, {180.0, 75.0, 1.487280}, {270.0, 75.0, -2.395005}};

TEST(beam_geometry, radial_velocities_of_the_five_beams) {
    for (const beam_radial& b : four_beams)
        EXPECT_NEAR(radial_of(wind, b.azimuth_deg, b.elevation_deg), b.radial, 1e-6) << b.azimuth_deg;
    EXPECT_NEAR(radial_of(wind, 0.0, 90.0), 0.2, 1e-12);
}

void expect_wind(const std::optional<wind_components>& got, const char* what) {
    // ASSERT leaves this helper before an empty optional is dereferenced; the calling test carries
    // on.
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_NEAR(got->u, 10.0, 1e-4) << what;
    EXPECT_NEAR(got->v, -5.0, 1e-4) << what;
    EXPECT_NEAR(got->w, 0.2, 1e-4) << what;
    EXPECT_NEAR(wind_speed(got->u, got->v), 11.1803, 1e-4) << what;
    EXPECT_NEAR(wind_from_direction(got->u, got->v), 296.57, 5e-3) << what;
}

TEST(beam_geometry, recovers_the_wind_with_and_without_the_vertical_beam) {
    expect_wind(solve_wind(four_beams, 0.2), "four oblique beams and the vertical");
    // Without a vertical value w is a third unknown, so three beams are the minimum. North plus
    // south cancels v: 0.386370 = 2 w sin 75 gives w = 0.2.
    const std::vector<beam_radial> three(four_beams.begin(), four_beams.begin() + 3);
    expect_wind(solve_wind(three, std::nullopt), "north, east and south, no vertical");
    const std::vector<beam_radial> other_three = {four_beams[1], four_beams[2], four_beams[3]};
    expect_wind(solve_wind(other_three, std::nullopt), "east, south and west, no vertical");
    expect_wind(solve_wind(four_beams, std::nullopt), "four oblique beams, no vertical");
    const std::vector<beam_radial> two = {four_beams[0], four_beams[1]};
    expect_wind(solve_wind(two, 0.2), "north and east with the vertical");
}

// Least squares: with noise on four beams, u and v are the fit, not any
// pair's solution; the fit of the opposite beams' difference.
TEST(beam_geometry, four_beams_are_fitted_by_least_squares) {
    std::vector<beam_radial> noisy = four_beams;
    noisy[0].radial += 0.1;  // north
    noisy[2].radial -= 0.1;  // south
    const auto got = solve_wind(noisy, 0.2);
    ASSERT_TRUE(got.has_value());
    // v = (Vr_N - Vr_S) / (2 cos 75): the two changes add up to 0.2 / (2 cos 75).
    // The given radial velocities are rounded to 1e-6.
    EXPECT_NEAR(got->v, -5.0 + 0.2 / (2 * 0.25881904510252074), 1e-5);
    EXPECT_NEAR(got->u, 10.0, 1e-5);
}

TEST(beam_geometry, too_few_or_parallel_beams_give_no_wind) {
    struct missing_case {
        const char* what;
        std::vector<beam_radial> oblique;
        std::optional<double> vertical;
    };
    // Each set leaves a component undetermined: north and south never see u, and a third beam at
    // azimuth 0, though its elevation differs, adds nothing about u either.
    const std::vector<missing_case> cases = {
        {"no beam", {}, 0.2},
        {"one oblique beam with the vertical", {four_beams[0]}, 0.2},
        {"north and south with the vertical", {four_beams[0], four_beams[2]}, 0.2},
        {"east and west without the vertical", {four_beams[1], four_beams[3]}, std::nullopt},
        {"two crossing beams without the vertical", {four_beams[0], four_beams[1]}, std::nullopt},
        {"three beams on one line", {four_beams[0], four_beams[2], {0.0, 60.0, -1.0}}, std::nullopt},
    };
    for (const missing_case& c : cases) EXPECT_FALSE(solve_wind(c.oblique, c.vertical).has_value()) << c.what;
}

TEST(beam_geometry, the_vertical_starts_at_89_5_degrees) {
    EXPECT_TRUE(is_vertical(89.5));
    EXPECT_TRUE(is_vertical(90.0));
    EXPECT_FALSE(is_vertical(89.49));
    EXPECT_FALSE(is_vertical(75.0));
}

TEST(wind_direction, is_where_the_wind_comes_from) {
    struct direction_case {
        double u, v, from;
    };
    // The last two cases straddle north: the final one comes out about 5.7e-11 degrees below 360.
    for (const direction_case& c : {direction_case{0, -5, 0}, direction_case{-5, 0, 90}, direction_case{0, 5, 180},
                                    direction_case{5, 0, 270}, direction_case{3, 3, 225}, direction_case{-1e-300, -1, 0},
                                    direction_case{1e-12, -1, 360 - 1e-12 * 180 / 3.141592653589793}}) {
        const double d = wind_from_direction(c.u, c.v);
        EXPECT_GE(d, 0.0);
        // The tolerance below would accept exactly 360, so the half-open range is checked on its
        // own.
        EXPECT_LT(d, 360.0);
        EXPECT_NEAR(d, c.from, 1e-9) << c.u << " " << c.v;
    }
    EXPECT_DOUBLE_EQ(wind_speed(3, 4), 5.0);
}

}  // namespace
}  // namespace kelvane
