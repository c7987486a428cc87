// The order of a file's dwells. The rows of a file are written as the walk
// hands the dwells over; when two inputs hold the same dwells (one file
// given twice, overlapping "a" and "b" files, a day's moments and spectra
// files) or give them out of order, the file is put right when it is
// completed: one row per time stamp, in increasing time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace kelvane {

// A row as it was written: its dwell's time stamp, and whether it carries
// spectra that the file keeps.
struct dwell_row {
    std::int64_t time = 0;  // seconds since 1970
    bool spectra = false;
};

// The rows of a file as they are appended, with what is known of their
// order so far. Cheap while the times increase: the set of times is filled
// only from the first row that does not come after the one before.
struct row_log {
    std::vector<dwell_row> rows;
    bool increasing = true;
    std::size_t repeats = 0;  // rows whose time an earlier row has
    std::unordered_set<std::int64_t> times;
};

// Adds a row; true when its time is one an earlier row has.
bool log_row(row_log& log, dwell_row row);

// The rows to keep, in the order they go into the file, and how many rows
// are left out.
struct row_order {
    std::vector<std::size_t> rows;
    std::size_t dropped = 0;
};

// One row per time stamp, sorted by time: of the rows of one time, the first
// that carries spectra, else the first.
row_order order_rows(std::span<const dwell_row> rows);

// The warning about the rows left out, for a file whose rows can keep
// spectra or not.
std::string repeated_times_text(std::size_t repeats, bool spectra);

}  // namespace kelvane
