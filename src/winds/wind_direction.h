// Wind speed and the direction the wind comes from.
#pragma once

namespace kelvane {

// hypot(u, v), m/s.
double wind_speed(double u, double v);

// Degrees clockwise from north, the direction the wind blows from:
// atan2(-u, -v) taken into [0, 360).
double wind_from_direction(double u, double v);

}  // namespace kelvane
