/*
 * Turns the files read for a day into a page model whose pictures are already PNG images in
 * base64. The colour limits of the moments are worked out first over all files, so a field has the
 * same colours in every section. The files are then grouped by kind and mode, and each group adds
 * its panels while raising a common top height. Only when a group is complete is that height
 * rounded and given to its panels. The files are expected to share one site and day, since the
 * page keeps those of the last file.
 */
#include "quicklook/day_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "quicklook/axis_ticks.h"
#include "quicklook/base64.h"
#include "quicklook/colour_maps.h"
#include "quicklook/png_writer.h"
#include "quicklook/raster.h"
#include "platform/program_version.h"

namespace kelvane {

namespace {

// At most this many barbs across the day and up the height axis.
constexpr double barb_spacing_seconds = 3600;
constexpr std::size_t barb_rows = 7;

bool is_velocity(const std::string& field) { return field == "VEL" || field == "VEL_2"; }

std::string quantity_of(const std::string& field) {
    if (field == "SNR" || field == "SNR_2") return field + " (dB)";
    if (is_velocity(field)) return field + " (m/s)";
    if (field == "WIDTH" || field == "WIDTH_2") return field + " (m/s)";
    return field;
}

std::string degrees(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f\u00b0", v);
    return text;
}

// A beam direction, in tenths of a degree.
using direction = std::pair<long, long>;

direction direction_of(float azimuth, float elevation) {
    // Rounding lets beams that differ by a little noise share a panel: 74.98 and 75.02 both become
    // 750. An angle that is not finite becomes -1, which keeps the pair usable as a map key.
    return {std::isfinite(azimuth) ? std::lround(azimuth * 10) : -1, std::isfinite(elevation) ? std::lround(elevation * 10) : -1};
}

// The section of a kind and mode: wind modes first.
using section_key = std::pair<bool, int>;

std::string heading_of(const section_key& key) {
    return std::string(key.first ? "RASS" : "Wind") + " mode " + std::to_string(key.second);
}

// The picture of a run of columns. values holds each column's gates.
panel_picture picture_of(const std::vector<float>& values, std::size_t columns, std::size_t gates,
                         const column_run& run, double bottom, double top, const std::function<rgb(float)>& colour) {
    panel_picture pic;
    pic.start = run.start;
    pic.end = run.end;
    pic.bottom = bottom;
    pic.top = top;
    const std::vector<std::uint8_t> png = encode_png(rasterise(values, columns, gates, colour));
    pic.png_base64 = base64_encode(png);
    return pic;
}

// The heights a picture covers: half a gate below the first and above the last.
std::pair<double, double> gate_span(const float* heights, std::size_t gates) {
    const double first = heights[0];
    const double last = heights[gates - 1];
    // Five gates from 200 to 1000 are 200 apart and cover 100 to 1100. A single gate has no
    // spacing to measure and is drawn 100 high. There must be at least one gate, which the callers
    // check.
    const double spacing = gates > 1 ? (last - first) / static_cast<double>(gates - 1) : 100.0;
    return {first - spacing / 2, last + spacing / 2};
}

struct field_limits {
    colour_scale scale = colour_scale::sequential;
    double low = 0;
    double high = 1;
};

// Every chosen field gets an entry, even one that no file holds, so add_moments can look its
// limits up with at().
std::map<std::string, field_limits> day_limits(const std::vector<const read_file*>& files, const page_choices& choices) {
    std::map<std::string, field_limits> limits;
    for (const std::string& field : choices.fields) {
        std::vector<float> all;
        for (const read_file* f : files) {
            if (f->winds) continue;
            const auto it = f->moments.fields.find(field);
            if (it != f->moments.fields.end()) all.insert(all.end(), it->second.begin(), it->second.end());
        }
        field_limits l;
        if (is_velocity(field)) {
            // The limits are symmetric, which puts zero on the white middle of the diverging map.
            const double limit = choices.vel_limit.value_or(velocity_limit(all));
            l = {colour_scale::diverging, -limit, limit};
        } else if ((field == "SNR" || field == "SNR_2") && choices.snr_range) {
            l = {colour_scale::sequential, choices.snr_range->first, choices.snr_range->second};
        } else {
            // Reached by the remaining fields, and by SNR when no range was chosen. Moving the
            // values out is fine because the vector is built anew for each field.
            const auto [low, high] = percentile_range(std::move(all));
            l = {colour_scale::sequential, low, high};
        }
        limits[field] = l;
    }
    return limits;
}

std::function<rgb(float)> colour_of(const field_limits& l) {
    // Both functions capture their limits by copy, so they do not depend on how long l lives.
    if (l.scale == colour_scale::diverging) return [limit = l.high](float v) { return diverging_colour(v, limit); };
    return [l](float v) { return sequential_colour(v, l.low, l.high); };
}

// The panels of one moments file, added to the section's panels by direction and field.
void add_moments(const moments_file& m, const std::map<std::string, field_limits>& limits,
                 const std::vector<std::string>& fields, std::map<std::pair<direction, std::size_t>, panel>& panels,
                 double& top_height) {
    // Groups dwell indexes, not data: the columns of a panel must come from one beam direction,
    // while the arrays of the file stay in their own order.
    std::map<direction, std::vector<std::size_t>> dwells_of;
    for (std::size_t k = 0; k < m.time.size(); ++k) dwells_of[direction_of(m.azimuth[k], m.elevation[k])].push_back(k);
    for (auto& [dir, dwells] : dwells_of) {
        // column_runs gets the times in ascending order. Dwells with equal times keep their order
        // in the file.
        std::stable_sort(dwells.begin(), dwells.end(), [&m](std::size_t a, std::size_t b) { return m.time[a] < m.time[b]; });
        std::vector<double> times;
        for (const std::size_t k : dwells) times.push_back(m.time[k]);
        const std::vector<column_run> runs = column_runs(times);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const auto values = m.fields.find(fields[f]);
            if (values == m.fields.end() || m.gates == 0) continue;
            // Creates the panel or finds the one an earlier file of the section started, so
            // several files add pictures to the same panel. The key holds the field's position,
            // not its name, which keeps the panels in the order the fields were chosen.
            panel& p = panels[{dir, f}];
            const field_limits& l = limits.at(fields[f]);
            p.scale = l.scale;
            p.low = l.low;
            p.high = l.high;
            p.quantity = quantity_of(fields[f]);
            p.title = "azimuth " + degrees(dir.first / 10.0) + ", elevation " + degrees(dir.second / 10.0) + ": " +
                      fields[f];
            const auto colour = colour_of(l);
            for (const column_run& run : runs) {
                std::vector<float> cells;
                cells.reserve(run.count * m.gates);
                for (std::size_t c = 0; c < run.count; ++c) {
                    // A run counts positions in the sorted list; dwells turns such a position back
                    // into an index of the file's arrays.
                    const std::size_t k = dwells[run.first + c];
                    // The gates of a dwell lie side by side: with 60 gates, dwell 3 takes cells
                    // 180 to 239.
                    cells.insert(cells.end(), values->second.begin() + static_cast<std::ptrdiff_t>(k * m.gates),
                                 values->second.begin() + static_cast<std::ptrdiff_t>((k + 1) * m.gates));
                }
                // The heights of the run's first dwell whose heights are numbers.
                const float* heights = nullptr;
                for (std::size_t c = 0; c < run.count && heights == nullptr; ++c) {
                    const float* h = m.height.data() + dwells[run.first + c] * m.gates;
                    // Only the two end heights are tested, as gate_span reads no others.
                    if (std::isfinite(h[0]) && std::isfinite(h[m.gates - 1])) heights = h;
                }
                // Without heights the run cannot be placed on the axis, so it is left out while
                // the other runs are still drawn.
                if (heights == nullptr) continue;
                const auto [bottom, top] = gate_span(heights, m.gates);
                top_height = std::max(top_height, top);
                p.pictures.push_back(picture_of(cells, run.count, m.gates, run, bottom, top, colour));
            }
        }
    }
}

panel winds_panel(const winds_file& w, double& top_height) {
    panel p;
    p.title = "winds: speed and barbs";
    p.quantity = "wind speed (m/s)";
    p.scale = colour_scale::sequential;
    double largest = 0;
    for (const float s : w.speed)
        if (std::isfinite(s)) largest = std::max(largest, static_cast<double>(s));
    p.low = 0;
    // Rounds up to a multiple of 5, and to 5 at least: a largest speed of 12.3 gives 15, and a
    // file without a finite speed gives 5.
    p.high = std::max(5.0, std::ceil(largest / 5) * 5);
    const std::size_t heights = w.height.size();
    // gate_span below needs a first and a last height that are numbers. Without them, or without
    // times, the panel keeps its title and scale but has no pictures or barbs.
    if (heights == 0 || w.time.empty() || !std::isfinite(w.height.front()) || !std::isfinite(w.height.back())) return p;
    std::vector<std::size_t> order(w.time.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&w](std::size_t a, std::size_t b) { return w.time[a] < w.time[b]; });
    std::vector<double> times;
    for (const std::size_t k : order) times.push_back(w.time[k]);
    const auto [bottom, top] = gate_span(w.height.data(), heights);
    top_height = std::max(top_height, top);
    const auto colour = [high = p.high](float v) { return sequential_colour(v, 0, high); };
    for (const column_run& run : column_runs(times)) {
        std::vector<float> cells;
        for (std::size_t c = 0; c < run.count; ++c) {
            const std::size_t k = order[run.first + c];
            cells.insert(cells.end(), w.speed.begin() + static_cast<std::ptrdiff_t>(k * heights),
                         w.speed.begin() + static_cast<std::ptrdiff_t>((k + 1) * heights));
        }
        p.pictures.push_back(picture_of(cells, run.count, heights, run, bottom, top, colour));
    }
    if (w.from_direction.empty()) return p;
    // Division rounded up, so that no more than barb_rows heights are taken: 40 heights give a
    // stride of 6 and barbs at indexes 0, 6 and so on to 36, which is 7 rows.
    const std::size_t stride = (heights + barb_rows - 1) / barb_rows;
    // Starts one spacing before zero, so that a profile at time 0 already gets its barbs.
    double last = -barb_spacing_seconds;
    for (const std::size_t k : order) {
        // The spacing counts from the last profile taken, not from full hours: after one at 7000 s
        // the next comes at 10600 s or later. This relies on order being sorted by time.
        if (w.time[k] < last + barb_spacing_seconds) continue;
        last = w.time[k];
        for (std::size_t h = 0; h < heights; h += stride) {
            const float speed = w.speed[k * heights + h];
            const float from = w.from_direction[k * heights + h];
            if (std::isfinite(speed) && std::isfinite(from) && std::isfinite(w.height[h]))
                p.barbs.push_back({w.time[k], w.height[h], speed, from});
        }
    }
    return p;
}

double axis_top(double top_height) {
    // Works in thousands, so that the top falls on a round tick of that unit: 8300 gives a step of
    // 2 and a top of 10000. The lower bound of 0.1 keeps the range from being empty when no
    // picture raised top_height, so there is a last tick to read.
    const std::vector<tick> ticks = round_ticks(0, std::max(0.1, top_height / 1000), 5);
    return ticks.back().value * 1000;
}

}  // namespace

page_model make_day_page(const std::vector<const read_file*>& files, const page_choices& choices) {
    page_model page;
    page.version = std::string("kelvane-quicklook ") + kelvane_version;
    const std::map<std::string, field_limits> limits = day_limits(files, choices);
    std::map<section_key, std::vector<const read_file*>> by_section;
    for (const read_file* f : files) {
        // The winds flag tells which half of the file record is filled; the other half must not be
        // used for site, day or mode.
        const file_day& when = f->winds ? f->wind.when : f->moments.when;
        page.site = when.site;
        char day[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", when.year, when.month, when.day);
        page.day = day;
        page.inputs.push_back(f->winds ? f->wind.path : f->moments.path);
        if (!f->winds) page.dwells += f->moments.time.size();
        // A winds file gets false as the first part of the key and so joins the wind mode of the
        // same number, next to the moments of that mode.
        by_section[{!f->winds && f->moments.rass, when.mode}].push_back(f);
    }
    // The map sorts the sections by kind and then by mode number, whatever the order of the input
    // files.
    for (const auto& [key, section_files] : by_section) {
        page_section section;
        section.heading = heading_of(key);
        page.modes += (page.modes.empty() ? "" : ", ") + section.heading;
        std::map<std::pair<direction, std::size_t>, panel> panels;
        std::vector<panel> winds;
        double top_height = 0;
        for (const read_file* f : section_files) {
            if (f->winds)
                winds.push_back(winds_panel(f->wind, top_height));
            else
                add_moments(f->moments, limits, choices.fields, panels, top_height);
        }
        // Winds come first in a section, followed by the moments sorted by azimuth, elevation and
        // field position.
        for (panel& p : winds) section.panels.push_back(std::move(p));
        for (auto& [where, p] : panels) section.panels.push_back(std::move(p));
        // Must wait until all files of the section have been added, since each may raise
        // top_height. Sharing one top gives the panels of a section the same height axis.
        const double top = axis_top(top_height);
        for (panel& p : section.panels) {
            p.height_top = top;
            p.title = section.heading + ", " + p.title;
        }
        page.sections.push_back(std::move(section));
    }
    return page;
}

}  // namespace kelvane
