// The ticks of the panels' axes and colour bars, and the limits of the
// colour maps: pure functions of the values, tested on their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvane {

struct tick {
    double value = 0;
    std::string label;  // empty for a tick drawn without a label
};

// The time axis of a day in hours: a tick every hour from 0 to 24, labelled
// every 3 hours ("00" to "24").
std::vector<tick> hour_ticks();

// Round ticks covering [low, high]: a step of 1, 2, 2.5 or 5 times a power
// of ten giving at most max_ticks intervals, from the multiple of the step
// at or below low to the one at or above high. Labels are the values with
// as many decimals as the step needs. Empty when high < low or either is not
// finite; a single tick when high == low.
std::vector<tick> round_ticks(double low, double high, int max_ticks = 6);

// The velocity limit of a day: the largest absolute value, rounded up to a
// whole m/s (at least 1). Values that are not numbers are left out.
double velocity_limit(const std::vector<float>& values);

// The 1st and 99th percentiles of the values that are numbers (nearest
// rank); {0, 1} when there are none, and the pair widened by 1 each way
// when both are equal.
std::pair<double, double> percentile_range(std::vector<float> values);

}  // namespace kelvane
