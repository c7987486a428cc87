// One period's winds from its kept dwells: each beam's consensus per gate,
// then the wind at each height of the profile.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "winds/beam_geometry.h"
#include "winds/consensus.h"
#include "winds/period_dwells.h"
#include "winds/wind_settings.h"

namespace kelvane {

struct period_winds {
    std::int64_t period = 0;
    // Per beam of the mode, its gates' consensus, positive away from the
    // radar (after the settings' sign): beam-major, gates values per beam.
    std::vector<consensus_result> consensus;
    std::size_t gates = 0;  // per beam in consensus: the most gates of a beam
    // Per height of the profile.
    std::vector<std::optional<wind_components>> wind;
};

// The heights of the mode's profile (profile_heights over its beams).
std::vector<double> mode_heights(const mode_dwells& dwells);

period_winds winds_of_period(const mode_dwells& dwells, std::int64_t period, const period_values& values,
                             const std::vector<double>& heights, const wind_settings& settings);

}  // namespace kelvane
