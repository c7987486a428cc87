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
    std::vector<float> gate_values;
    const double sign = settings.positive_toward ? -1.0 : 1.0;
    for (std::size_t b = 0; b < beams; ++b) {
        const std::size_t gates = static_cast<std::size_t>(dwells.beams[b].gates.gates);
        accepted[b].assign(gates, std::nullopt);
        const int n = b < values.dwells.size() ? values.dwells[b] : 0;
        if (n == 0) continue;
        const std::vector<float>& rows = values.per_beam[b];
        for (std::size_t g = 0; g < gates; ++g) {
            gate_values.clear();
            for (int d = 0; d < n; ++d) {
                const float v = rows[static_cast<std::size_t>(d) * gates + g];
                if (is_valid_velocity(v)) gate_values.push_back(static_cast<float>(sign * v));
            }
            std::sort(gate_values.begin(), gate_values.end());
            const consensus_result c = consensus_of_sorted(gate_values, n, settings.consensus);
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
