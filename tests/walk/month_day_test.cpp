// Day of the year to month and day of the month, with every fourth year a
// leap year.
#include "walk/month_day.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using kelvane::day_of_year_to_month_day;

TEST(MonthDay, DaysOfTheYear) {
    struct day_case {
        std::int16_t year;  // since 1900
        std::int16_t day_of_year;
        std::uint16_t month;
        std::uint16_t day_of_month;
    };
    const day_case cases[] = {
        {103, 1, 1, 1},     {103, 31, 1, 31},   {103, 32, 2, 1},    {103, 59, 2, 28},
        {103, 60, 3, 1},    {103, 334, 11, 30}, {103, 335, 12, 1},  {103, 365, 12, 31},
        {104, 59, 2, 28},   {104, 60, 2, 29},   {104, 61, 3, 1},    {104, 335, 11, 30},
        {104, 336, 12, 1},  {104, 366, 12, 31}, {100, 60, 2, 29},   {103, 182, 7, 1},
        {104, 183, 7, 1},   {103, 244, 9, 1},   {104, 245, 9, 1},
        // No century rule: 1900 and 2100 count as leap years.
        {0, 60, 2, 29},     {200, 60, 2, 29},   {101, 60, 3, 1},
        // A day beyond the end of the year is not cut back.
        {103, 366, 12, 32}, {103, 367, 12, 33}, {104, 367, 12, 32},
        // A day before January 1 (never delivered by the reader) is January 1.
        {103, 0, 1, 1},
    };
    for (const day_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "year " << c.year << " day " << c.day_of_year);
        const kelvane::month_day md = day_of_year_to_month_day(c.year, c.day_of_year);
        EXPECT_EQ(md.month, c.month);
        EXPECT_EQ(md.day_of_month, c.day_of_month);
    }
}

TEST(MonthDay, EveryDayOfALeapAndACommonYearInOrder) {
    for (const std::int16_t year : {std::int16_t{103}, std::int16_t{104}}) {
        const int length = year == 104 ? 366 : 365;
        int month = 1;
        int day = 0;
        const int month_lengths[] = {31, year == 104 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int d = 1; d <= length; ++d) {
            if (++day > month_lengths[month - 1]) {
                ++month;
                day = 1;
            }
            const kelvane::month_day md = day_of_year_to_month_day(year, static_cast<std::int16_t>(d));
            ASSERT_EQ(md.month, month) << "year " << year << " day " << d;
            ASSERT_EQ(md.day_of_month, day) << "year " << year << " day " << d;
        }
    }
}

}  // namespace
