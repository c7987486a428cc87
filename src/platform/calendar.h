// Calendar arithmetic for UTC: record time stamps (seconds since 1970) to a
// broken-down time, and calendar dates to 100-nanosecond ticks since 1601.
// Pure arithmetic, valid for every 32-bit time stamp, negative ones included.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct utc_time {
    int year_since_1900 = 0;
    int day_of_year = 0;  // 0-based: 0 is January 1
    int month = 0;        // 1 to 12
    int day_of_month = 0; // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

utc_time seconds_to_utc(std::int64_t seconds_since_1970);

// The ISO 8601 text of a time stamp, "YYYY-MM-DDTHH:MM:SSZ".
std::string iso_utc_text(std::int64_t seconds_since_1970);

struct calendar_date {
    int year = 1601;  // full year
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Ticks of 100 ns since 1601-01-01 00:00:00 UTC. A day past the end of its
// month counts on into the next (December 32 is January 1 of the next year),
// so every date the reader can deliver gets a well-defined tick count.
std::uint64_t calendar_to_ticks(const calendar_date& date);

}  // namespace kelvane
