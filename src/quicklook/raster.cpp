/*
 * Lays dwells out in time and paints them. column_runs splits a beam's dwells wherever the gap
 * exceeds a cap taken from the median interval; rasterise turns the values of one run into pixels.
 */
#include "quicklook/raster.h"

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {

constexpr double seconds_per_day = 86400;
constexpr double lone_dwell_width = 300;
constexpr double smallest_cap = 60;

double median_interval(std::span<const double> times) {
    std::vector<double> intervals;
    for (std::size_t k = 1; k < times.size(); ++k) intervals.push_back(times[k] - times[k - 1]);
    if (intervals.empty()) return lone_dwell_width;
    // For an even count this is the upper of the two middle values: 10, 20, 30, 40 gives 30.
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle > 0 ? *middle : lone_dwell_width;
}

}  // namespace

std::vector<column_run> column_runs(std::span<const double> times) {
    std::vector<column_run> runs;
    if (times.empty()) return runs;
    const double median = median_interval(times);
    const double cap = std::max(smallest_cap, 2 * median);
    column_run run{0, 1, times[0], times[0]};
    for (std::size_t k = 1; k < times.size(); ++k) {
        if (times[k] - times[k - 1] > cap) {
            // Times 0, 10, 20, 500 have median 10 and cap 60, so one run covers 0 to 30 and the
            // next 500 to 510.
            run.end = std::min(seconds_per_day, times[k - 1] + median);
            runs.push_back(run);
            run = {k, 1, times[k], times[k]};
        } else {
            ++run.count;
        }
    }
    run.end = std::min(seconds_per_day, times.back() + median);
    runs.push_back(run);
    return runs;
}

rgba_raster rasterise(std::span<const float> values, std::size_t dwells, std::size_t gates,
                      const std::function<rgb(float)>& colour) {
    rgba_raster out;
    out.width = dwells;
    out.height = gates;
    out.pixels.assign(dwells * gates * 4, 0);
    for (std::size_t d = 0; d < dwells; ++d) {
        // Values shorter than dwells * gates leave the remaining cells transparent.
        for (std::size_t g = 0; g < gates && d * gates + g < values.size(); ++g) {
            const float v = values[d * gates + g];
            if (!std::isfinite(v)) continue;
            const rgb c = colour(v);
            // Gate 0 goes to the bottom row: with 2 dwells and 3 gates, dwell 1's gate 0 starts at
            // byte (2 * 2 + 1) * 4 = 20.
            std::uint8_t* p = out.pixels.data() + ((gates - 1 - g) * dwells + d) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    return out;
}

}  // namespace kelvane
