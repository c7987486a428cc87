/*
 * Turns a value range into evenly spaced, labelled ticks and a day's values into the limits of a
 * colour scale. For round ticks the step is settled first; the decimals of the labels then follow
 * from the step, so all labels of one axis have the same precision. The limit functions drop
 * values that are not finite and fall back to a usable range when nothing is left.
 */
#include "quicklook/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvane {

namespace {

// Decimals that a label of the step needs: 0 for whole steps, 1 for 2.5 or
// 0.5, and so on.
int decimals_of(double step) {
    for (int d = 0; d < 10; ++d) {
        // 2.5 misses a whole number by 0.5 at d = 0 and reaches 25 at d = 1, so it gets one
        // decimal. The tolerance grows with the scaled value, as the rounding error of the product
        // does.
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
    }
    return 10;
}

std::string label_of(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // No "-0" for a value that rounds to zero.
    if (std::string(text).find_first_not_of("-0.") == std::string::npos) std::snprintf(text, sizeof text, "%.*f", decimals, 0.0);
    return text;
}

}  // namespace

std::vector<tick> hour_ticks() {
    std::vector<tick> ticks;
    for (int h = 0; h <= 24; ++h) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", h);
        ticks.push_back({static_cast<double>(h), h % 3 == 0 ? text : ""});
    }
    return ticks;
}

std::vector<tick> round_ticks(double low, double high, int max_ticks) {
    if (!std::isfinite(low) || !std::isfinite(high) || high < low || max_ticks < 1) return {};
    if (high == low) return {{low, label_of(low, decimals_of(std::fabs(low)))}};
    const double rough = (high - low) / max_ticks;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // For 0 to 7 and 6 ticks, rough is 1.17 and power 1: factor 1 gives 7 intervals, factor 2
    // gives 4, so the step is 2.
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = factor * power;
        // A small tolerance, so that a span of exactly max_ticks steps takes that step.
        const double intervals = std::ceil(high / step - 1e-9) - std::floor(low / step + 1e-9);
        if (intervals <= max_ticks) break;
    }
    const int decimals = decimals_of(step);
    const double first = std::floor(low / step + 1e-9);
    const double last = std::ceil(high / step - 1e-9);
    std::vector<tick> ticks;
    // Each value is a multiple of the step, not a running sum, so rounding errors do not add up
    // along the axis.
    for (double k = first; k <= last; k += 1) ticks.push_back({k * step, label_of(k * step, decimals)});
    return ticks;
}

double velocity_limit(const std::vector<float>& values) {
    double largest = 0;
    for (const float v : values)
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    return std::max(1.0, std::ceil(largest));
}

std::pair<double, double> percentile_range(std::vector<float> values) {
    std::erase_if(values, [](float v) { return !std::isfinite(v); });
    if (values.empty()) return {0.0, 1.0};
    const auto at = [&values](double fraction) {
        // Nearest rank: the smallest value with at least that fraction at or below it.
        const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
        // For 50 values the fractions 0.01 and 0.99 give ranks 1 and 50, hence indexes 0 and 49.
        const std::size_t k = std::clamp<std::size_t>(rank, 1, values.size()) - 1;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
        return static_cast<double>(values[k]);
    };
    double low = at(0.01);
    double high = at(0.99);
    if (high <= low) {
        low -= 1;
        high += 1;
    }
    return {low, high};
}

}  // namespace kelvane
