#include "walk/month_day.h"

namespace kelvane {

namespace {

// The day of the year on which each month begins.
constexpr std::uint16_t month_start_table[2][12] = {
    {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
    {1, 32, 61, 92, 122, 153, 183, 214, 245, 275, 306, 336},
};

}  // namespace

month_day day_of_year_to_month_day(std::int16_t year, std::int16_t day_of_year) {
    // Every fourth year is a leap year, with no century rule.
    const int leap = (static_cast<std::uint16_t>(year) & 3) == 0 ? 1 : 0;
    const auto day = static_cast<std::uint16_t>(day_of_year);
    int month = 12;
    while (month > 1 && month_start_table[leap][month - 1] > day) --month;
    // A day before January 1 (never delivered by the reader) is taken as
    // January 1 rather than wrapping to a day of month in the thousands.
    const std::uint16_t start = month_start_table[leap][month - 1];
    const std::uint16_t day_of_month = day >= start ? static_cast<std::uint16_t>(day - start + 1) : 1;
    return {static_cast<std::uint16_t>(month), day_of_month};
}

}  // namespace kelvane
