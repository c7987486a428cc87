// The heights of a mode's wind profile and the vertical beam's values at
// them. The profile stands at the gate heights of the mode's oblique beams;
// the vertical beam's gates lie elsewhere (its heights are not projected by
// the slant), so its values are interpolated to them.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace kelvane {

// A beam's gates: first height and spacing in whole metres as the mode
// line gives them, and their number.
struct beam_gates {
    double azimuth_deg = 0.0;
    double elevation_deg = 0.0;
    int first_height_m = 0;
    int spacing_m = 0;
    int gates = 0;
};

// The gate heights of the beams' oblique beams, those of the one of lowest
// azimuth (then lowest elevation) when they differ; of the first beam when
// every beam is vertical; none for no beam.
std::vector<double> profile_heights(std::span<const beam_gates> beams);

double gate_height(const beam_gates& beam, int gate);

// The value at height from the beam's gate values (missing ones as
// nullopt), linear between the two gates around it, the gate's own at a
// gate's height; nothing outside the first and last gate, or when a gate
// it needs has no value.
std::optional<double> interpolate_at(const beam_gates& beam, std::span<const std::optional<double>> values,
                                     double height);

}  // namespace kelvane
