// The progress bar on standard error: the data file being walked, how far
// into it the walk is, and the dwells written. It draws only when standard
// error is a terminal and redraws at most a few times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kelvane {

struct progress_bar {
    bool enabled = false;
    int file_count = 0;
    int file_number = 0;  // 1-based, the file being walked
    std::string file_name;
    std::int64_t dwells = 0;
    std::chrono::steady_clock::time_point last_draw{};
    bool drawn = false;
};

progress_bar make_progress_bar(bool quiet, int file_count);
void progress_start_file(progress_bar& bar, const std::string& file_name);
// fraction: how far into the current file the walk is, 0 to 1.
void progress_step(progress_bar& bar, double fraction);
// Clears the bar's line, so that messages after it start on a clean line.
void progress_clear(progress_bar& bar);

}  // namespace kelvane
