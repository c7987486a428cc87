#include "quicklook/wind_barbs.h"

#include <cmath>

namespace kelvane {

barb_parts barb_parts_of(double speed) {
    barb_parts parts;
    if (!std::isfinite(speed) || speed < 1.25) {
        parts.calm = true;
        return parts;
    }
    // Steps of 2.5 m/s; a speed halfway between two steps goes up.
    const auto steps = static_cast<long>(std::floor(speed / 2.5 + 0.5));
    parts.pennants = static_cast<int>(steps / 10);
    parts.full = static_cast<int>(steps % 10 / 2);
    parts.half = static_cast<int>(steps % 2);
    return parts;
}

}  // namespace kelvane
