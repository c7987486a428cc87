#include "winds/wind_period.h"

namespace kelvane {

namespace {
constexpr int seconds_per_day = 86400;
}

bool divides_the_day(int period_s) { return period_s > 0 && seconds_per_day % period_s == 0; }

std::int64_t period_of(std::int64_t time_stamp, std::int64_t day_start, int period_s) {
    const std::int64_t since = time_stamp - day_start;
    // Rounded toward minus infinity, so that a stamp just before midnight
    // is never taken for the day's first period.
    const std::int64_t q = since / period_s;
    return since % period_s < 0 ? q - 1 : q;
}

period_bounds bounds_of(std::int64_t period, int period_s) {
    return {period * period_s, (period + 1) * period_s};
}

}  // namespace kelvane
