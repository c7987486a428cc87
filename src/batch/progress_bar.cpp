/*
 * Keeps one status line on standard error, redrawn in place. progress_start_file draws at once,
 * progress_step only when 100 ms have passed since the last draw, and progress_clear blanks the
 * line until the next draw. File and dwell counts advance even when drawing is disabled.
 */
#include "batch/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal.h"

namespace kelvane {

namespace {

constexpr int bar_width = 30;
constexpr auto redraw_interval = std::chrono::milliseconds(100);

void draw(progress_bar& bar, double fraction) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Truncation fills a cell only once it is fully reached: 0.25 gives 7 of the 30 cells.
    const int filled = static_cast<int>(f * bar_width);
    char cells[bar_width + 1];
    for (int k = 0; k < bar_width; ++k) cells[k] = k < filled ? '#' : '.';
    cells[bar_width] = '\0';
    // The name is cut so that the line stays within an 80-column terminal.
    std::string name = bar.file_name;
    // Three dots and the last 17 characters make exactly the 20 of the name's column.
    if (name.size() > 20) name = "..." + name.substr(name.size() - 17);
    std::fprintf(stderr, "\r[%s] %3d%%  file %d/%d %-20s %9lld dwells", cells, static_cast<int>(f * 100.0),
                 bar.file_number, bar.file_count, name.c_str(), static_cast<long long>(bar.dwells));
    std::fflush(stderr);
    bar.drawn = true;
    bar.last_draw = std::chrono::steady_clock::now();
}

}  // namespace

progress_bar make_progress_bar(bool quiet, int file_count) {
    progress_bar bar;
    bar.enabled = !quiet && is_terminal(stderr);
    bar.file_count = file_count;
    return bar;
}

void progress_start_file(progress_bar& bar, const std::string& file_name) {
    ++bar.file_number;
    bar.file_name = file_name;
    if (bar.enabled) draw(bar, 0.0);
}

void progress_step(progress_bar& bar, double fraction) {
    // Counted before the early returns, so the next draw includes the steps that drew nothing.
    ++bar.dwells;
    if (!bar.enabled) return;
    if (std::chrono::steady_clock::now() - bar.last_draw < redraw_interval) return;
    draw(bar, fraction);
}

void progress_clear(progress_bar& bar) {
    // A second clear in a row writes nothing, since the first resets drawn.
    if (!bar.enabled || !bar.drawn) return;
    std::fprintf(stderr, "\r%*s\r", 100, "");
    std::fflush(stderr);
    bar.drawn = false;
}

}  // namespace kelvane
