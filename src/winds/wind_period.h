// The averaging periods of the winds: a UTC day cut into periods of equal
// length from midnight (00:00-00:30, 00:30-01:00, ... for 30 minutes); a
// dwell belongs to the period that holds its time stamp.
#pragma once

#include <cstdint>

namespace kelvane {

// Periods of a length that divides the day, so that every day has the same
// periods and the last ends at midnight.
bool divides_the_day(int period_s);

// The period holding the time stamp, counted from 0 at the UTC midnight
// day_start (both seconds since 1970); a stamp before day_start gives a
// negative number.
std::int64_t period_of(std::int64_t time_stamp, std::int64_t day_start, int period_s);

struct period_bounds {
    std::int64_t start = 0;  // seconds since day_start, included
    std::int64_t end = 0;    // excluded
    double centre() const { return 0.5 * static_cast<double>(start + end); }
};

period_bounds bounds_of(std::int64_t period, int period_s);

}  // namespace kelvane
