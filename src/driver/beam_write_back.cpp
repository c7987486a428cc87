#include "driver/beam_write_back.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "driver/fast_format.h"
#include "platform/text_file_writer.h"

namespace kelvane {

namespace {

// A name buffer is NUL-terminated when filled, but a slot that was opened and
// never filled, or a damaged buffer, must not be read past its 13 bytes.
std::string_view name_of(const std::array<char, 13>& buffer) {
    const void* end = std::memchr(buffer.data(), '\0', buffer.size());
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data()) : buffer.size();
    return std::string_view(buffer.data(), length);
}

// Writes the index over the first blanks of each of the entry's records,
// reopening a file only when the name changes from one record to the next.
beam_write_back_result write_back_entry(const beam_catalogue_entry& entry, std::int16_t beam_index) {
    char digits[int_field_max];
    const char* end = put_int(digits, beam_index, 0);
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));

    const std::size_t records = std::min({static_cast<std::size_t>(std::max(entry.record_count, 0)),
                                          entry.file_names.size(), entry.offsets.size()});
    update_file file;
    std::string current_name;
    for (std::size_t i = 0; i < records; ++i) {
        const std::string_view name = name_of(entry.file_names[i]);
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

}  // namespace

beam_write_back_result write_back_beam_indices(const beam_catalogue& catalogue, const beam_numbering& numbering) {
    for (const int position : numbering.order) {
        const auto at = static_cast<std::size_t>(position);
        if (at >= catalogue.entries.size() || at >= numbering.beam_index.size()) continue;
        const beam_write_back_result written = write_back_entry(catalogue.entries[at], numbering.beam_index[at]);
        if (written.result != beam_write_back_result::outcome::ok) return written;
    }
    return {};
}

beam_write_back_result assign_beam_indices(beam_catalogue& catalogue) {
    const beam_numbering numbering = number_beam_configurations(catalogue.entries);
    for (std::size_t position = 0; position < catalogue.entries.size(); ++position) {
        catalogue.entries[position].beam_index = numbering.beam_index[position];
        catalogue.entries[position].grouped = 1;
    }
    return write_back_beam_indices(catalogue, numbering);
}

}  // namespace kelvane
