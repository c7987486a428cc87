// The consensus of one gate's radial velocities over a period's dwells of
// one beam: the largest group of values that lie within a window of each
// other, accepted when it holds a large enough share of the dwells.
#pragma once

#include <span>
#include <vector>

namespace kelvane {

// What a missing value is in every file the winds are read from or written
// to: besides values that are not finite, this one (the netCDF library's
// float fill) counts as no value.
inline constexpr float missing_velocity = 9.9692099683868690e+36f;

bool is_valid_velocity(float value);

struct consensus_settings {
    double window = 2.0;    // m/s: the widest spread of a consensus set
    double fraction = 0.6;  // of the dwells that the set must hold
};

struct consensus_result {
    double mean = 0.0;  // of the set; meaningful only when accepted
    int n = 0;          // the values in the set
    int dwells = 0;     // N: the dwells, with or without a valid value
    bool accepted = false;
};

// The set needed for N dwells: ceil(fraction x N), with room for the
// rounding of the product (0.6 x 5 is 3, not a hair above).
int needed_for(double fraction, int dwells);

// values: the gate's values of the period's dwells of the beam, invalid
// ones included (they are left out, but counted in N when dwells is not
// given larger). Sorts a copy of the valid values; of the largest runs
// v[j..j+n-1] with v[j+n-1] - v[j] <= window it takes the one of smallest
// spread, then of lowest j.
consensus_result consensus_of(std::span<const float> values, int dwells, const consensus_settings& settings);

// The same over values that are valid and sorted already; scratch-free.
consensus_result consensus_of_sorted(std::span<const float> sorted_valid, int dwells,
                                     const consensus_settings& settings);

}  // namespace kelvane
