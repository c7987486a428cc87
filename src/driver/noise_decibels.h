// The two dB columns of a height line that come from the noise: 10 log10 of
// the noise, and 10 log10 of the noise summed over the mode's points. A day's
// noise values repeat (they are decoded from a few hundred stored codes), so
// each result is remembered for the float it was worked out for and given
// again, bit for bit, when the same float comes back.
#pragma once

#include <cmath>
#include <cstdint>

namespace kelvane {

// The writer's expressions; the remembered results are exactly these.
inline double noise_decibels_of(double noise) { return 10.0 * std::log10(noise); }
inline double summed_noise_decibels_of(std::int16_t pts, double noise) {
    return 10.0 * std::log10(static_cast<double>(pts) * noise);
}

// noise_decibels_of and summed_noise_decibels_of of a noise float, widened.
double noise_decibels(float noise);
double summed_noise_decibels(std::int16_t pts, float noise);

}  // namespace kelvane
