// The wind from the radial velocities of a mode's beams at one height. With
// azimuth phi clockwise from north and elevation theta, a beam sees
//   Vr = u sin(phi) cos(theta) + v cos(phi) cos(theta) + w sin(theta),
// positive away from the radar. A beam of 89.5 degrees elevation or more is
// vertical and gives w directly; u and v come from the oblique beams by
// least squares (and w with them when no vertical value is there).
#pragma once

#include <optional>
#include <span>

namespace kelvane {

inline constexpr double vertical_elevation_deg = 89.5;

bool is_vertical(double elevation_deg);

struct beam_radial {
    double azimuth_deg = 0.0;
    double elevation_deg = 0.0;
    double radial = 0.0;  // m/s, positive away from the radar
};

struct wind_components {
    double u = 0.0;  // towards the east, m/s
    double v = 0.0;  // towards the north
    double w = 0.0;  // upwards
};

// The radial velocity a beam sees in the wind.
double radial_of(const wind_components& wind, double azimuth_deg, double elevation_deg);

// oblique: the oblique beams that have a value at the height; vertical: w
// there, when the vertical beam has one. With w, u and v need at least two
// oblique beams whose azimuths are not parallel (not equal, not opposite);
// without it, u, v and w need at least three that fix all three. Otherwise
// nothing.
std::optional<wind_components> solve_wind(std::span<const beam_radial> oblique, std::optional<double> vertical);

}  // namespace kelvane
