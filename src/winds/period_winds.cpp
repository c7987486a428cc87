/*
 * Works in two passes: each beam's rows are reduced to one consensus per gate, then each height
 * gathers the beams' interpolated means and solves for the wind. A gate whose consensus was not
 * accepted stays empty and so gives nothing to the second pass. The winds come out in the order of
 * the heights passed in.
 */
#include "winds/period_winds.h"

#include <algorithm>

#include "winds/profile_heights.h"

namespace kelvane {

namespace {

std::size_t most_gates(const mode_dwells& dwells) {
    std::size_t gates = 0;
    for (const kept_beam& b : dwells.beams) gates = std::max(gates, static_cast<std::size_t>(b.gates.gates));
    return gates;
}

}  // namespace

std::vector<double> mode_heights(const mode_dwells& dwells) {
    std::vector<beam_gates> beams;
    for (const kept_beam& b : dwells.beams) beams.push_back(b.gates);
    return profile_heights(beams);
}

period_winds winds_of_period(const mode_dwells& dwells, std::int64_t period, const period_values& values,
                             const std::vector<double>& heights, const wind_settings& settings) {
    period_winds out;
    out.period = period;
    out.gates = most_gates(dwells);
    const std::size_t beams = dwells.beams.size();
    out.consensus.assign(beams * out.gates, consensus_result{});
    // Each beam's consensus per gate, as values for the interpolation.
    std::vector<std::vector<std::optional<double>>> accepted(beams);
    // The beam's values gate by gate (the dwells keep them dwell by dwell),
    // valid ones only, each gate's sorted in place.
    std::vector<float> by_gate;
    std::vector<std::size_t> valid;
    // Applied before the sort, since negating sorted values would reverse the ascending order that
    // the consensus needs.
    const float sign = settings.positive_toward ? -1.0f : 1.0f;
    for (std::size_t b = 0; b < beams; ++b) {
        const std::size_t gates = static_cast<std::size_t>(dwells.beams[b].gates.gates);
        accepted[b].assign(gates, std::nullopt);
        // A beam first met after this period's last dwell lies beyond its arrays; it counts as
        // having no dwells, and its consensus entries keep their defaults.
        const int n = b < values.dwells.size() ? values.dwells[b] : 0;
        if (n == 0) continue;
        const std::size_t count = static_cast<std::size_t>(n);
        const std::vector<float>& rows = values.per_beam[b];
        by_gate.resize(gates * count);
        valid.assign(gates, 0);
        for (std::size_t d = 0; d < count; ++d) {
            const float* row = rows.data() + d * gates;
            // Gate g's block starts at g x count and its valid values are packed at the front:
            // with 4 dwells and one invalid value, gate 2 fills slots 8 to 10. Slot 11 may hold a
            // leftover of an earlier beam, so only the first valid[g] values may be read.
            for (std::size_t g = 0; g < gates; ++g)
                if (is_valid_velocity(row[g])) by_gate[g * count + valid[g]++] = sign * row[g];
        }
        for (std::size_t g = 0; g < gates; ++g) {
            float* first = by_gate.data() + g * count;
            std::sort(first, first + valid[g]);
            // The share is taken of all n dwells, not of the valid ones: at a fraction of 0.6, 10
            // dwells need a set of 6 even when only 7 values are valid.
            const consensus_result c =
                consensus_of_sorted(std::span<const float>(first, valid[g]), n, settings.consensus);
            // The stride is the mode's largest gate count, not this beam's; a shorter beam leaves
            // its remaining entries at their defaults.
            out.consensus[b * out.gates + g] = c;
            if (c.accepted) accepted[b][g] = c.mean;
        }
    }
    out.wind.assign(heights.size(), std::nullopt);
    std::vector<beam_radial> oblique;
    for (std::size_t h = 0; h < heights.size(); ++h) {
        oblique.clear();
        double vertical_sum = 0.0;
        int verticals = 0;
        for (std::size_t b = 0; b < beams; ++b) {
            const beam_gates& gates = dwells.beams[b].gates;
            const std::optional<double> at = interpolate_at(gates, accepted[b], heights[h]);
            // A beam without a value here is left out of this height only.
            if (!at) continue;
            if (is_vertical(gates.elevation_deg)) {
                vertical_sum += *at;
                ++verticals;
            } else {
                oblique.push_back({gates.azimuth_deg, gates.elevation_deg, *at});
            }
        }
        // Two vertical beams of one mode (at other azimuths) share w.
        const std::optional<double> w =
            verticals > 0 ? std::optional<double>(vertical_sum / verticals) : std::nullopt;
        out.wind[h] = solve_wind(oblique, w);
    }
    return out;
}

}  // namespace kelvane
