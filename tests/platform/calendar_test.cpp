// Record time stamps to UTC and calendar dates to 1601-based ticks, checked
// against known instants and against the system's own UTC conversions: the C
// library's on POSIX systems, the file time conversions on Windows (whose C
// library knows no time before 1970).
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using kelvane::calendar_date;
using kelvane::calendar_to_ticks;
using kelvane::seconds_to_utc;
using kelvane::utc_time;

constexpr std::int64_t ticks_1601_to_1970_s = 11644473600;

#ifdef _WIN32

std::uint64_t ticks_of(const FILETIME& f) {
    return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// The broken-down UTC time of seconds since 1970, as gmtime gives it.
std::optional<std::tm> system_utc(std::int64_t seconds) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + ticks_1601_to_1970_s) * 10000000u;
    FILETIME f{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&f, &st)) return std::nullopt;
    SYSTEMTIME new_year{};
    new_year.wYear = st.wYear;
    new_year.wMonth = 1;
    new_year.wDay = 1;
    FILETIME new_year_ticks{};
    if (!SystemTimeToFileTime(&new_year, &new_year_ticks)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_yday = static_cast<int>((ticks - ticks_of(new_year_ticks)) / (86400ull * 10000000u));
    return tm;
}

// Seconds since 1970 of a calendar time, as timegm gives them; nothing for a
// date outside its month, which the system conversion refuses.
std::optional<std::int64_t> system_seconds(const std::tm& tm) {
    SYSTEMTIME st{};
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_year + 1900 < 1601) return std::nullopt;
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    FILETIME f{};
    if (!SystemTimeToFileTime(&st, &f)) return std::nullopt;
    return static_cast<std::int64_t>(ticks_of(f) / 10000000u) - ticks_1601_to_1970_s;
}

#else

std::optional<std::tm> system_utc(std::int64_t seconds) {
    const std::time_t tt = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&tt, &tm) == nullptr) return std::nullopt;
    return tm;
}

std::optional<std::int64_t> system_seconds(std::tm tm) { return static_cast<std::int64_t>(timegm(&tm)); }

#endif

void expect_utc(std::int64_t seconds, int year_since_1900, int yday, int month, int mday, int hour, int minute,
                int second) {
    SCOPED_TRACE(seconds);
    const utc_time t = seconds_to_utc(seconds);
    EXPECT_EQ(t.year_since_1900, year_since_1900);
    EXPECT_EQ(t.day_of_year, yday);
    EXPECT_EQ(t.month, month);
    EXPECT_EQ(t.day_of_month, mday);
    EXPECT_EQ(t.hour, hour);
    EXPECT_EQ(t.minute, minute);
    EXPECT_EQ(t.second, second);
}

TEST(SecondsToUtc, KnownInstants) {
    expect_utc(1045225805, 103, 44, 2, 14, 12, 30, 5);  // 2003-02-14 12:30:05
    expect_utc(0, 70, 0, 1, 1, 0, 0, 0);
    expect_utc(-1, 69, 364, 12, 31, 23, 59, 59);
    expect_utc(-86400, 69, 364, 12, 31, 0, 0, 0);
    expect_utc(-86401, 69, 363, 12, 30, 23, 59, 59);
    expect_utc(std::numeric_limits<std::int32_t>::max(), 138, 18, 1, 19, 3, 14, 7);   // 2038-01-19
    expect_utc(std::numeric_limits<std::int32_t>::min(), 1, 346, 12, 13, 20, 45, 52);  // 1901-12-13
    expect_utc(951782400, 100, 59, 2, 29, 0, 0, 0);    // 2000-02-29: leap (divisible by 400)
    expect_utc(951868800, 100, 60, 3, 1, 0, 0, 0);
    expect_utc(978220800, 100, 365, 12, 31, 0, 0, 0);  // last day of a leap year
    expect_utc(1078012800, 104, 59, 2, 29, 0, 0, 0);   // 2004-02-29
    expect_utc(-2203891200, 0, 59, 3, 1, 0, 0, 0);     // 1900-03-01 follows Feb 28: no leap day
    expect_utc(-2177539200, 0, 364, 12, 31, 0, 0, 0);  // 1900 has 365 days
}

TEST(IsoUtcText, ZeroPaddedFieldsOnBothSidesOf1970) {
    EXPECT_EQ(kelvane::iso_utc_text(1045225805), "2003-02-14T12:30:05Z");
    EXPECT_EQ(kelvane::iso_utc_text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(kelvane::iso_utc_text(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(kelvane::iso_utc_text(std::numeric_limits<std::int32_t>::min()), "1901-12-13T20:45:52Z");
}

TEST(SecondsToUtc, AgreesWithGmtimeAcrossTheInt32Range) {
    // A step that is not a whole number of days or hours walks through every
    // time of day and every day of the year across the range.
    constexpr std::int64_t step = 86400 * 3 + 3607;
    for (std::int64_t s = std::numeric_limits<std::int32_t>::min(); s <= std::numeric_limits<std::int32_t>::max();
         s += step) {
        const std::optional<std::tm> system = system_utc(s);
        ASSERT_TRUE(system.has_value()) << s;
        const std::tm& expected = *system;
        const utc_time t = seconds_to_utc(s);
        ASSERT_EQ(t.year_since_1900, expected.tm_year) << s;
        ASSERT_EQ(t.day_of_year, expected.tm_yday) << s;
        ASSERT_EQ(t.month, expected.tm_mon + 1) << s;
        ASSERT_EQ(t.day_of_month, expected.tm_mday) << s;
        ASSERT_EQ(t.hour, expected.tm_hour) << s;
        ASSERT_EQ(t.minute, expected.tm_min) << s;
        ASSERT_EQ(t.second, expected.tm_sec) << s;
    }
}

TEST(SecondsToUtc, ExtremeInputsStayDefined) {
    // Far outside any record's range the year is meaningless, but the time of
    // day is still exact and every field stays in range.
    struct extreme_case {
        std::int64_t seconds;
        int hour, minute, second;
    };
    for (const auto& c : {extreme_case{std::numeric_limits<std::int64_t>::max(), 15, 30, 7},
                          extreme_case{std::numeric_limits<std::int64_t>::min(), 8, 29, 52}}) {
        const utc_time t = seconds_to_utc(c.seconds);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_GE(t.month, 1);
        EXPECT_LE(t.month, 12);
        EXPECT_GE(t.day_of_month, 1);
        EXPECT_LE(t.day_of_month, 31);
        EXPECT_GE(t.day_of_year, 0);
        EXPECT_LE(t.day_of_year, 365);
    }
}

TEST(CalendarToTicks, KnownInstants) {
    EXPECT_EQ(calendar_to_ticks({1601, 1, 1, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(calendar_to_ticks({1970, 1, 1, 0, 0, 0, 0}), 116444736000000000u);
    EXPECT_EQ(calendar_to_ticks({2003, 2, 14, 12, 30, 5, 0}), (1045225805u + ticks_1601_to_1970_s) * 10000000u);
    EXPECT_EQ(calendar_to_ticks({1970, 1, 1, 0, 0, 0, 1}), 116444736000010000u);
}

TEST(CalendarToTicks, DaysAndMonthsOutsideTheirRangeCountOn) {
    struct normalised_case {
        calendar_date date;
        calendar_date same_as;
    };
    const normalised_case cases[] = {
        {{2003, 12, 32, 0, 0, 0, 0}, {2004, 1, 1, 0, 0, 0, 0}},
        {{1900, 2, 29, 0, 0, 0, 0}, {1900, 3, 1, 0, 0, 0, 0}},
        {{2000, 2, 30, 0, 0, 0, 0}, {2000, 3, 1, 0, 0, 0, 0}},
        {{2004, 2, 29, 0, 0, 0, 0}, {2004, 2, 29, 0, 0, 0, 0}},
        {{2003, 4, 31, 6, 0, 0, 0}, {2003, 5, 1, 6, 0, 0, 0}},
        {{2003, 13, 1, 0, 0, 0, 0}, {2004, 1, 1, 0, 0, 0, 0}},
        {{2003, 0, 1, 0, 0, 0, 0}, {2002, 12, 1, 0, 0, 0, 0}},
        {{2003, -11, 1, 0, 0, 0, 0}, {2002, 1, 1, 0, 0, 0, 0}},
        {{2003, 3, 0, 0, 0, 0, 0}, {2003, 2, 28, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
        EXPECT_EQ(calendar_to_ticks(c.date), calendar_to_ticks(c.same_as));
    }
    EXPECT_EQ(calendar_to_ticks({2000, 3, 1, 0, 0, 0, 0}) - calendar_to_ticks({2000, 2, 28, 0, 0, 0, 0}),
              std::uint64_t{2} * 86400 * 10000000);
    EXPECT_EQ(calendar_to_ticks({1900, 3, 1, 0, 0, 0, 0}) - calendar_to_ticks({1900, 2, 28, 0, 0, 0, 0}),
              std::uint64_t{86400} * 10000000);
}

TEST(CalendarToTicks, AgreesWithTimegmIncludingNormalisation) {
    // timegm normalises an out-of-range month and day the same way.
    for (int year : {1601, 1899, 1900, 1969, 1970, 2000, 2003, 2004, 2100, 2400}) {
        for (int month = -13; month <= 26; ++month) {
            for (int day = -1; day <= 33; day += 2) {
                std::tm tm{};
                tm.tm_year = year - 1900;
                tm.tm_mon = month - 1;
                tm.tm_mday = day;
                tm.tm_hour = 23;
                tm.tm_min = 59;
                tm.tm_sec = 58;
                const std::optional<std::int64_t> system = system_seconds(tm);
                if (!system) continue;  // the system refuses the date
                const std::int64_t expected_seconds = *system + ticks_1601_to_1970_s;
                if (expected_seconds < 0) continue;  // before 1601: no tick count
                ASSERT_EQ(calendar_to_ticks({year, month, day, 23, 59, 58, 0}),
                          static_cast<std::uint64_t>(expected_seconds) * 10000000u)
                    << year << "-" << month << "-" << day;
            }
        }
    }
}

TEST(CalendarToTicks, ExtremeYearsStayDefined) {
    // Years at the ends of the int range: no overflow (the sanitizer build
    // checks), and 400 years still span exactly 146097 days modulo 2^64.
    constexpr std::uint64_t era_ticks = std::uint64_t{146097} * 86400 * 10000000;
    for (int year : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max() - 400}) {
        EXPECT_EQ(calendar_to_ticks({year + 400, 1, 1, 0, 0, 0, 0}) - calendar_to_ticks({year, 1, 1, 0, 0, 0, 0}),
                  era_ticks)
            << year;
    }
    constexpr int hi = std::numeric_limits<int>::max();
    constexpr int lo = std::numeric_limits<int>::min();
    EXPECT_NE(calendar_to_ticks({hi, hi, hi, hi, hi, hi, hi}), calendar_to_ticks({lo, lo, lo, lo, lo, lo, lo}));
}

}  // namespace
