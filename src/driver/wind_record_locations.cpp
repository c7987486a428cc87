#include "driver/wind_record_locations.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "walk/beam_catalogue.h"

namespace kelvane {

namespace {

constexpr std::size_t name_buffer_size = 13;

}  // namespace

void open_wind_record_slot(wind_record_locations& locations, int entry) {
    if (entry < 0 || entry >= beam_catalogue_limit) return;
    const auto position = static_cast<std::size_t>(entry);
    if (position >= locations.entries.size()) locations.entries.resize(position + 1);
    entry_wind_locations& target = locations.entries[position];
    const std::size_t slot = target.offsets.size();
    target.offsets.push_back(0);
    // The slot joins the last run when that is a run of unfilled slots.
    if (target.file_runs.empty() || target.file_runs.back().file_name[0] != '\0')
        target.file_runs.push_back({{}, static_cast<std::int32_t>(slot)});
}

void record_wind_location(wind_record_locations& locations, int entry, std::string_view file_name,
                          std::int64_t offset) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= locations.entries.size()) return;
    entry_wind_locations& target = locations.entries[static_cast<std::size_t>(entry)];
    if (target.offsets.empty() || target.file_runs.empty()) return;
    const std::size_t slot = target.offsets.size() - 1;
    target.offsets[slot] = offset;
    // Wind file names have at most 12 characters; a longer one is cut so the
    // terminator always fits.
    std::array<char, name_buffer_size> buffer{};
    const std::size_t length = std::min(file_name.size(), name_buffer_size - 1);
    std::memcpy(buffer.data(), file_name.data(), length);

    // The slot just opened is the last of the last run, whose name is empty.
    std::vector<wind_file_run>& runs = target.file_runs;
    if (runs.back().file_name == buffer) return;
    const auto first = static_cast<std::int32_t>(slot);
    if (runs.back().first_record == first) {
        runs.back().file_name = buffer;
        // The same file as the run before: the slot joins that run.
        if (runs.size() >= 2 && runs[runs.size() - 2].file_name == buffer) runs.pop_back();
    } else {
        runs.push_back({buffer, first});
    }
}

std::string_view record_file_name(const entry_wind_locations& entry, std::size_t record) {
    const std::vector<wind_file_run>& runs = entry.file_runs;
    const auto after = std::upper_bound(runs.begin(), runs.end(), record, [](std::size_t r, const wind_file_run& run) {
        return r < static_cast<std::size_t>(run.first_record);
    });
    if (after == runs.begin()) return {};
    const std::array<char, name_buffer_size>& name = std::prev(after)->file_name;
    return std::string_view(name.data(), std::strlen(name.data()));
}

void free_wind_record_locations(wind_record_locations& locations, int count) {
    if (count <= 0) return;
    const std::size_t limit = std::min(static_cast<std::size_t>(count), locations.entries.size());
    for (std::size_t position = 0; position < limit; ++position) {
        entry_wind_locations& entry = locations.entries[position];
        std::vector<std::int64_t>().swap(entry.offsets);
        std::vector<wind_file_run>().swap(entry.file_runs);
    }
}

}  // namespace kelvane
