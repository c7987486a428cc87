/*
 * Finds the largest group of velocities that fit within a window and averages it. Missing values
 * are filtered out and the rest sorted, so a group is a contiguous run that one forward pass can
 * find. The run is accepted when it holds the needed share of the dwells.
 */
#include "winds/consensus.h"

#include <algorithm>
#include <cmath>

namespace kelvane {

bool is_valid_velocity(float value) { return std::isfinite(value) && value != missing_velocity; }

int needed_for(double fraction, int dwells) {
    // The small subtraction absorbs rounding: 0.55 of 100 comes out just above 55 and would
    // otherwise need 56.
    return static_cast<int>(std::ceil(fraction * dwells - 1e-9));
}

consensus_result consensus_of(std::span<const float> values, int dwells, const consensus_settings& settings) {
    std::vector<float> valid;
    valid.reserve(values.size());
    // NaN has to go before the sort, whose ordering it would break.
    for (const float v : values)
        if (is_valid_velocity(v)) valid.push_back(v);
    std::sort(valid.begin(), valid.end());
    return consensus_of_sorted(valid, std::max<int>(dwells, static_cast<int>(values.size())), settings);
}

// v must be ascending and free of missing values; neither is checked here.
consensus_result consensus_of_sorted(std::span<const float> v, int dwells, const consensus_settings& settings) {
    consensus_result result;
    result.dwells = dwells;
    std::size_t best_j = 0, best_n = 0;
    double best_spread = 0.0;
    // For each start j, the run reaches as far as the window allows; the
    // end only moves forward as j does.
    std::size_t end = 0;
    for (std::size_t j = 0; j < v.size(); ++j) {
        end = std::max(end, j + 1);
        while (end < v.size() && static_cast<double>(v[end]) - static_cast<double>(v[j]) <= settings.window) ++end;
        const std::size_t n = end - j;
        const double spread = static_cast<double>(v[end - 1]) - static_cast<double>(v[j]);
        // On equal counts the tighter run wins, then the earlier: 1, 2, 5, 5.5 with window 1 gives
        // mean 5.25.
        if (n > best_n || (n == best_n && spread < best_spread)) {
            best_j = j;
            best_n = n;
            best_spread = spread;
        }
    }
    result.n = static_cast<int>(best_n);
    if (best_n == 0) return result;
    double sum = 0.0;
    for (std::size_t k = best_j; k < best_j + best_n; ++k) sum += v[k];
    result.mean = sum / static_cast<double>(best_n);
    result.accepted = result.n >= needed_for(settings.fraction, dwells) && result.n > 0;
    return result;
}

}  // namespace kelvane
