#include "driver/beam_write_back.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/fast_format.h"
#include "platform/text_file_writer.h"

namespace kelvane {

namespace {

// An index as it goes over a record's first blanks: "%d".
class index_text {
public:
    explicit index_text(std::int16_t index)
        : length_(static_cast<std::size_t>(put_int(digits_.data(), index, 0) - digits_.data())) {}
    std::string_view text() const { return {digits_.data(), length_}; }

private:
    std::array<char, int_field_max> digits_{};
    std::size_t length_;
};

// Writes the index over the first blanks of each of the entry's records,
// reopening a file only when the name changes from one record to the next.
beam_write_back_result write_back_entry(const entry_wind_locations& entry, std::int16_t beam_index) {
    const index_text index(beam_index);
    const std::string_view text = index.text();

    const std::size_t records = entry.offsets.size();
    update_file file;
    std::string current_name;
    for (std::size_t i = 0; i < records; ++i) {
        const std::string_view name = record_file_name(entry, i);
        // An unfilled slot has an empty name, the same as the starting
        // current name; it must still lead to an open, not a write to nothing.
        if (!file.is_open() || name != current_name) {
            if (file.is_open() && !file.close()) {
                return {beam_write_back_result::outcome::write_failed, current_name};
            }
            current_name.assign(name);
            if (!file.open(current_name)) {
                return {beam_write_back_result::outcome::open_failed, current_name};
            }
        }
        if (!file.write_at(entry.offsets[i], text)) {
            return {beam_write_back_result::outcome::write_failed, current_name};
        }
    }
    if (file.is_open() && !file.close()) {
        return {beam_write_back_result::outcome::write_failed, current_name};
    }
    return {};
}

beam_write_back_result write_back_by_entry(const wind_record_locations& locations, const beam_numbering& numbering) {
    for (const int position : numbering.order) {
        const auto at = static_cast<std::size_t>(position);
        if (at >= locations.entries.size() || at >= numbering.beam_index.size()) continue;
        const beam_write_back_result written = write_back_entry(locations.entries[at], numbering.beam_index[at]);
        if (written.result != beam_write_back_result::outcome::ok) return written;
    }
    return {};
}

// The same writes taken file by file in the order of their offsets. Entry
// after entry, each pass over a day's file touches a tenth of its records
// spread over the whole file; in offset order one pass touches them all in
// turn, which costs the system about half as much per write. Every record is
// written once, at its own offset, so the files end up the same either way.

// The records of one entry that lie in one file, the next of them first.
struct record_run {
    const entry_wind_locations* entry = nullptr;
    std::int16_t beam_index = 0;
    std::size_t next = 0;
    std::size_t end = 0;
    std::int64_t next_offset() const { return entry->offsets[next]; }
};

// A file, with the first write the entry-by-entry pass makes into it.
struct file_plan {
    std::string name;
    std::int64_t first_offset = 0;
    std::int16_t first_index = 0;
    std::vector<record_run> runs;
};

// The files in the order in which the entry-by-entry pass first writes to them.
std::vector<file_plan> plan_files(const wind_record_locations& locations, const beam_numbering& numbering) {
    std::vector<file_plan> plans;
    for (const int position : numbering.order) {
        const auto at = static_cast<std::size_t>(position);
        if (at >= locations.entries.size() || at >= numbering.beam_index.size()) continue;
        const entry_wind_locations& entry = locations.entries[at];
        const std::size_t records = entry.offsets.size();
        for (std::size_t k = 0; k < entry.file_runs.size(); ++k) {
            const auto first = static_cast<std::size_t>(entry.file_runs[k].first_record);
            const std::size_t end =
                std::min(records, k + 1 < entry.file_runs.size()
                                      ? static_cast<std::size_t>(entry.file_runs[k + 1].first_record)
                                      : records);
            if (first >= end) continue;
            const std::string_view name = record_file_name(entry, first);
            auto plan = std::find_if(plans.begin(), plans.end(), [&](const file_plan& p) { return p.name == name; });
            if (plan == plans.end()) {
                plans.push_back({std::string(name), entry.offsets[first], numbering.beam_index[at], {}});
                plan = plans.end() - 1;
            }
            plan->runs.push_back({&entry, numbering.beam_index[at], first, end});
        }
    }
    return plans;
}

// Makes, file after file, the first write the entry-by-entry pass makes into
// each. When one fails, the files before it have received only writes that
// pass makes before that failure, which it then repeats, failing as before.
bool first_writes_succeed(const std::vector<file_plan>& plans) {
    for (const file_plan& plan : plans) {
        update_file file;
        if (!file.open(plan.name)) return false;
        const bool written = file.write_at(plan.first_offset, index_text(plan.first_index).text());
        if (!file.close() || !written) return false;
    }
    return true;
}

beam_write_back_result write_back_by_file(std::vector<file_plan>& plans) {
    const auto later = [](const record_run& a, const record_run& b) { return a.next_offset() > b.next_offset(); };
    for (file_plan& plan : plans) {
        update_file file;
        if (!file.open(plan.name)) return {beam_write_back_result::outcome::open_failed, plan.name};
        std::vector<record_run>& heap = plan.runs;
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            record_run& run = heap.back();
            if (!file.write_at(run.next_offset(), index_text(run.beam_index).text())) {
                return {beam_write_back_result::outcome::write_failed, plan.name};
            }
            if (++run.next == run.end) {
                heap.pop_back();
            } else {
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
        if (!file.close()) return {beam_write_back_result::outcome::write_failed, plan.name};
    }
    return {};
}

}  // namespace

beam_write_back_result write_back_beam_indices(const wind_record_locations& locations,
                                              const beam_numbering& numbering) {
    std::vector<file_plan> plans = plan_files(locations, numbering);
    // A file that cannot be opened or written shows at its first write; the
    // entry-by-entry pass then gives exactly the files and the report it
    // always gave.
    if (!first_writes_succeed(plans)) return write_back_by_entry(locations, numbering);
    return write_back_by_file(plans);
}

beam_write_back_result assign_beam_indices(beam_catalogue& catalogue, const wind_record_locations& locations) {
    const beam_numbering numbering = number_beam_configurations(catalogue.entries);
    for (std::size_t position = 0; position < catalogue.entries.size(); ++position) {
        catalogue.entries[position].beam_index = numbering.beam_index[position];
        catalogue.entries[position].grouped = 1;
    }
    return write_back_beam_indices(locations, numbering);
}

}  // namespace kelvane
