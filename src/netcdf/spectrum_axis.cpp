// The spectral point axis: window slots placed by point number, and the
// Doppler velocity of each point.
#include "netcdf/spectrum_axis.h"

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {

// Copies count values from slot[from ..] to the row positions of points
// first .. first + count - 1; gives how many of those points found no place.
std::size_t place_window(std::span<const float> slot, std::size_t from, int first, int count, std::span<float> row) {
    std::size_t missed = 0;
    for (int k = 0; k < count; ++k) {
        const long long point = static_cast<long long>(first) + k;
        const std::size_t at = from + static_cast<std::size_t>(k);
        if (point < 1 || point > static_cast<long long>(row.size()) || at >= slot.size()) {
            ++missed;
            continue;
        }
        row[static_cast<std::size_t>(point - 1)] = slot[at];
    }
    return missed;
}

}  // namespace

std::size_t slot_values(const spectral_window_layout& windows) {
    return static_cast<std::size_t>(std::max(windows.window1_points, 0)) +
           static_cast<std::size_t>(std::max(windows.window2_points, 0));
}

std::size_t place_slot(std::span<const float> slot, const spectral_window_layout& windows, std::span<float> row) {
    const int second = std::max(windows.window2_points, 0);
    const int first = std::max(windows.window1_points, 0);
    std::size_t missed = place_window(slot, 0, windows.window2_start, second, row);
    missed += place_window(slot, static_cast<std::size_t>(second), windows.window1_start, first, row);
    return missed;
}

void doppler_velocities(float nyquist, std::size_t points, float fill, std::span<float> out) {
    const bool known = std::isfinite(nyquist) && points > 0;
    const double zero = static_cast<double>(points / 2);
    const double step = known ? 2.0 * static_cast<double>(nyquist) / static_cast<double>(points) : 0.0;
    for (std::size_t j = 0; j < out.size(); ++j)
        out[j] = known && j < points ? static_cast<float>((static_cast<double>(j) - zero) * step) : fill;
}

}  // namespace kelvane
