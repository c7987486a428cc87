/*
 * Chooses the heights of a mode's profile and reads a beam's gate values at a given height. Both
 * place gate g at the first height plus g spacings, so the beam that supplied the profile gets its
 * own gate values back unblended.
 */
#include "winds/profile_heights.h"

#include <cmath>

#include "winds/beam_geometry.h"

namespace kelvane {

double gate_height(const beam_gates& beam, int gate) {
    return static_cast<double>(beam.first_height_m) + static_cast<double>(gate) * beam.spacing_m;
}

std::vector<double> profile_heights(std::span<const beam_gates> beams) {
    const beam_gates* chosen = nullptr;
    for (const beam_gates& b : beams) {
        if (is_vertical(b.elevation_deg)) continue;
        // Comparing directions makes the choice independent of the order in which differing beams
        // were met.
        if (chosen == nullptr || b.azimuth_deg < chosen->azimuth_deg ||
            (b.azimuth_deg == chosen->azimuth_deg && b.elevation_deg < chosen->elevation_deg))
            chosen = &b;
    }
    if (chosen == nullptr && !beams.empty()) chosen = &beams.front();
    std::vector<double> heights;
    if (chosen == nullptr) return heights;
    for (int g = 0; g < chosen->gates; ++g) heights.push_back(gate_height(*chosen, g));
    return heights;
}

std::optional<double> interpolate_at(const beam_gates& beam, std::span<const std::optional<double>> values,
                                     double height) {
    const int gates = std::min<int>(beam.gates, static_cast<int>(values.size()));
    if (gates <= 0) return std::nullopt;
    if (beam.spacing_m <= 0) {
        // Every gate at one height: only that height has a value.
        if (height == gate_height(beam, 0)) return values[0];
        return std::nullopt;
    }
    const double at = (height - beam.first_height_m) / beam.spacing_m;
    if (at < 0.0 || at > gates - 1) return std::nullopt;
    const int below = static_cast<int>(std::floor(at));
    const double t = at - below;
    // On a gate exactly, a missing neighbour does not matter, and at the last gate this return
    // keeps the read of below + 1 inside the values.
    if (t == 0.0) return values[static_cast<std::size_t>(below)];
    const auto& lo = values[static_cast<std::size_t>(below)];
    const auto& hi = values[static_cast<std::size_t>(below) + 1];
    if (!lo || !hi) return std::nullopt;
    // With a first height of 100, a spacing of 50 and a height of 130, t is 0.6, so values 2 and 4
    // give 3.2.
    return *lo + t * (*hi - *lo);
}

}  // namespace kelvane
