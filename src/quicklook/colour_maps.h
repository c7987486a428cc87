// The colour maps of the panels: a sequential map for SNR, width and wind
// speed, and a diverging map centred on 0 for radial velocity. Both have 256
// steps; a value is placed on a step between the panel's limits, values
// beyond the limits taking the end steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvane {

struct rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const rgb&) const = default;
};

// The sequential map's 256 colours, from the low end to the high end.
std::span<const rgb, 256> viridis();

// The step (0 to 255) of value between low and high; 0 when high <= low or
// the value is not a number.
std::size_t map_index(double value, double low, double high);

rgb sequential_colour(double value, double low, double high);

// Step k (0 to 255) of the diverging map; step 128 is white.
rgb diverging_step(std::size_t k);
// The diverging colour of value between -limit and limit.
rgb diverging_colour(double value, double limit);

}  // namespace kelvane
