// Day of the year to month and day of the month.
#pragma once

#include <cstdint>

namespace kelvane {

struct month_day {
    std::uint16_t month = 1;
    std::uint16_t day_of_month = 1;
};

// year: years since 1900 (a leap year when its low two bits are zero).
month_day day_of_year_to_month_day(std::int16_t year, std::int16_t day_of_year);

}  // namespace kelvane
