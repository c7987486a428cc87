// Civil-calendar arithmetic on a proleptic Gregorian calendar. Everything is
// done in 64-bit integers with floor division, so negative time stamps and
// dates before 1970 need no special paths and no value can overflow.
#include "platform/calendar.h"

#include <cstdio>

namespace kelvane {

namespace {

constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t days_per_era = 146097;  // 400 Gregorian years
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t days_1601_to_1970 = 134774;
constexpr std::uint64_t ticks_per_second = 10000000;
constexpr std::uint64_t ticks_per_millisecond = 10000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a valid date (month 1 to 12). The year is counted
// from March so that the leap day falls at the end of it.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * days_per_era + day_of_era - 719468;
}

struct civil_date {
    std::int64_t year;
    int month;
    int day;
};

civil_date civil_from_days(std::int64_t days_since_1970) {
    const std::int64_t z = days_since_1970 + 719468;
    const std::int64_t era = floor_div(z, days_per_era);
    const std::int64_t day_of_era = z - era * days_per_era;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

utc_time seconds_to_utc(std::int64_t seconds_since_1970) {
    const std::int64_t days = floor_div(seconds_since_1970, seconds_per_day);
    // Taken as a remainder: days * 86400 would overflow near the lower end.
    std::int64_t second_of_day = seconds_since_1970 % seconds_per_day;
    if (second_of_day < 0) second_of_day += seconds_per_day;
    const civil_date date = civil_from_days(days);

    utc_time t;
    // Years beyond the int range only arise from time stamps far outside
    // what a record can hold; they wrap rather than misbehave.
    t.year_since_1900 = static_cast<int>(date.year - 1900);
    t.day_of_year = static_cast<int>(days - days_from_civil(date.year, 1, 1));
    t.month = date.month;
    t.day_of_month = date.day;
    t.hour = static_cast<int>(second_of_day / 3600);
    t.minute = static_cast<int>(second_of_day / 60 % 60);
    t.second = static_cast<int>(second_of_day % 60);
    return t;
}

std::uint64_t calendar_to_ticks(const calendar_date& date) {
    // A month outside 1 to 12 moves the year; a day outside its month counts
    // on from the first of the month, into the next or back into earlier ones.
    const std::int64_t month_index = static_cast<std::int64_t>(date.month) - 1;
    const std::int64_t year = static_cast<std::int64_t>(date.year) + floor_div(month_index, 12);
    const int month = static_cast<int>(month_index - floor_div(month_index, 12) * 12) + 1;
    const std::int64_t days = days_from_civil(year, month, 1) + (static_cast<std::int64_t>(date.day) - 1) +
                              days_1601_to_1970;
    const std::int64_t seconds = days * seconds_per_day + static_cast<std::int64_t>(date.hour) * 3600 +
                                 static_cast<std::int64_t>(date.minute) * 60 + date.second;
    // The tick scale is applied in unsigned arithmetic: dates before 1601 or
    // far past 30000 wrap modulo 2^64 instead of overflowing.
    return static_cast<std::uint64_t>(seconds) * ticks_per_second +
           static_cast<std::uint64_t>(static_cast<std::int64_t>(date.millisecond)) * ticks_per_millisecond;
}

std::string iso_utc_text(std::int64_t seconds_since_1970) {
    const utc_time t = seconds_to_utc(seconds_since_1970);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year_since_1900 + 1900, t.month,
                  t.day_of_month, t.hour, t.minute, t.second);
    return text;
}

}  // namespace kelvane
