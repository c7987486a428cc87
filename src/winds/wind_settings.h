// The choices that make a run's winds: the period, the consensus and the
// sign of the stored radial velocities.
#pragma once

#include "winds/consensus.h"

namespace kelvane {

struct wind_settings {
    int period_s = 1800;
    consensus_settings consensus;
    // The stored velocities are positive toward the radar: every one is
    // negated before use.
    bool positive_toward = false;
};

}  // namespace kelvane
