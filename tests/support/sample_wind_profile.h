// The sample day's wind, which make_sample_day writes into the radial
// velocities of its wind dwells and the winds tests compare kelvane-netcdf's
// consensus winds against: a southerly near the ground veering to westerly
// aloft, strengthening with height, with a slow drift through the day and a
// gentle up and down of the air every three hours.
#pragma once

#include <cmath>

namespace sample_wind {

inline constexpr double pi = 3.14159265358979323846;

struct wind_at_height {
    double east;   // m/s towards the east
    double north;  // m/s towards the north
    double up;     // m/s upwards
};

inline wind_at_height wind_profile(double height_km, double hour) {
    const double speed = 3.0 + 4.0 * height_km + 1.5 * std::sin(2.0 * pi * hour / 24.0);
    const double from_deg = 180.0 + 22.5 * height_km + 10.0 * std::sin(2.0 * pi * (hour - 6.0) / 24.0);
    const double from_rad = from_deg * pi / 180.0;
    // A wind blowing from direction d moves towards d + 180 degrees.
    return {-speed * std::sin(from_rad), -speed * std::cos(from_rad), 0.1 * std::sin(2.0 * pi * hour / 3.0)};
}

// The scatter of a radial velocity where the echo stands out of the noise:
// 0.3 m/s times a sum of three uniform values in [-1, 1), so at most
// 0.9 m/s, with a standard deviation of 0.3 m/s.
inline constexpr double radial_scatter = 0.3;

// One wind gate value in outlier_share is hit by something else than the
// air (a bird, a passing aircraft's side lobe, clutter): its velocity is
// off by 4 to 10 m/s either way.
inline constexpr double outlier_share = 0.04;

}  // namespace sample_wind
