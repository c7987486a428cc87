/*
 * Logs rows as they arrive, noticing times that repeat or run backwards, then picks one row per
 * time in ascending order. Logging only counts repeats; the choice waits for the whole list, since
 * a later row with spectra can displace an earlier one without. The count of repeats logged equals
 * the rows dropped.
 */
#include "netcdf/dwell_order.h"

#include <algorithm>
#include <numeric>

namespace kelvane {

bool log_row(row_log& log, dwell_row row) {
    bool repeated = false;
    // While times strictly increase, no repeat is possible, so the set stays empty. The first
    // equal or earlier time fills it from the rows so far, before the new time is tested.
    if (log.increasing && !log.rows.empty() && row.time <= log.rows.back().time) {
        log.increasing = false;
        for (const dwell_row& earlier : log.rows) log.times.insert(earlier.time);
    }
    if (!log.increasing) {
        repeated = !log.times.insert(row.time).second;
        if (repeated) ++log.repeats;
    }
    log.rows.push_back(row);
    return repeated;
}

row_order order_rows(std::span<const dwell_row> rows) {
    std::vector<std::size_t> by_time(rows.size());
    std::iota(by_time.begin(), by_time.end(), std::size_t{0});
    // Stable: the rows of one time stay in the order they were written.
    std::stable_sort(by_time.begin(), by_time.end(),
                     [rows](std::size_t a, std::size_t b) { return rows[a].time < rows[b].time; });
    row_order order;
    order.rows.reserve(rows.size());
    for (std::size_t k = 0; k < by_time.size();) {
        std::size_t end = k + 1;
        while (end < by_time.size() && rows[by_time[end]].time == rows[by_time[k]].time) ++end;
        const auto group = std::span(by_time).subspan(k, end - k);
        const auto with_spectra =
            std::find_if(group.begin(), group.end(), [rows](std::size_t r) { return rows[r].spectra; });
        // Times 5, 3, 5 with spectra only in row 2 give rows 1, 2 and one dropped.
        order.rows.push_back(with_spectra != group.end() ? *with_spectra : group.front());
        order.dropped += group.size() - 1;
        k = end;
    }
    return order;
}

std::string repeated_times_text(std::size_t repeats, bool spectra) {
    return std::to_string(repeats) + (repeats == 1 ? " dwell repeats" : " dwells repeat") +
           " a time already in the file; dropped, keeping the first dwell of each time" +
           (spectra ? " that carries spectra, else the first" : "");
}

}  // namespace kelvane
