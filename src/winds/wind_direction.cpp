#include "winds/wind_direction.h"

#include <cmath>
#include <numbers>

namespace kelvane {

double wind_speed(double u, double v) { return std::hypot(u, v); }

double wind_from_direction(double u, double v) {
    const double deg = std::atan2(-u, -v) * 180.0 / std::numbers::pi;
    const double d = std::fmod(deg + 360.0, 360.0);
    // -0.0 and a value that rounds up to 360 both stand for north.
    return d >= 360.0 || d == 0.0 ? 0.0 : d;
}

}  // namespace kelvane
