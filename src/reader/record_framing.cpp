// Record framing: reading a record's prefix (switching the site configuration
// block when the record asks for another one), moving forward by the record
// length and backward by the trailers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/little_endian.h"

#include "reader/internal/header_block.h"
#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_steps.h"

namespace kelvane {

namespace {

// The smallest length a record of the framing in force can have: its prefix
// without mode words and its trailer. Anything shorter cannot be a record.
std::int32_t minimum_record_length(const qlm_reader& reader) {
    if (reader.record_type >= 3000) return 24 + 4;
    if (reader.record_flags != 0) return 18 + 4;
    return 16 + 2;
}

// The first header block that cannot be read in a file is reported and, on
// the console, acknowledged by the operator.
void report_header_read_error(qlm_reader& reader, int seek_result, long second_number,
                              std::int32_t header_offset) {
    if (reader.reports.header_error_reported) return;
    qlm_diagnostic diagnostic;
    diagnostic.code = qlm_diagnostic_code::header_read_error;
    diagnostic.console_text = format_text("Header Read Error, pressing on...\n  %d %ld  %ld\n", seek_result,
                                          second_number, static_cast<long>(reader.cached_header_offset));
    diagnostic.bell_on_standard_output_first = true;
    diagnostic.wants_acknowledgement = true;
    diagnostic.explanation = format_text(
        "the header block at offset %ld of the header file cannot be %s; the records go on with the block read "
        "before",
        static_cast<long>(header_offset), seek_result != 0 ? "reached" : "read");
    diagnostic.data_file = reader.open_file_name;
    diagnostic.record_offset = reader.record_position;
    report_qlm_diagnostic(reader, diagnostic);
    reader.reports.header_error_reported = true;
}

void switch_header_block(qlm_reader& reader, std::int32_t header_offset, std::int16_t& header_changed) {
    if (!reader.header_file.seek_set(header_offset)) {
        report_header_read_error(reader, -1, header_offset, header_offset);
        return;
    }
    const std::int16_t result = read_qlm_header_block(reader);
    if (result == 0) {
        reader.cached_header_offset = header_offset;
        header_changed = 1;
        return;
    }
    report_header_read_error(reader, 0, result, header_offset);
}

// The fields of a record's prefix after its type, up to the beam.
struct prefix_fields {
    std::int32_t length = 0;
    std::int16_t flags = 0;  // read only for a type of 3000 and more
    std::int32_t header_offset = 0;
    std::int32_t time = 0;
    std::int16_t radar = 0;
    std::int16_t beam = 0;
    bool beam_whole = false;  // false when the file ended inside the beam
};

// The fields one by one, as a prefix cut short by the end of the file gives
// them: each is 0 for the bytes that were not there.
prefix_fields read_prefix_fields(binary_file& file, bool long_length, bool with_flags) {
    prefix_fields f;
    if (!long_length) {
        std::int16_t length = 0;
        file.read_i16(length);
        f.length = length;
    } else {
        file.read_i32(f.length);
    }
    if (with_flags) file.read_i16(f.flags);
    file.read_i32(f.header_offset);
    file.read_i32(f.time);
    file.read_i16(f.radar);
    f.beam_whole = file.read_i16(f.beam);
    return f;
}

// The same fields from one view of the data file's buffer when the file
// holds them all, which is every prefix but one cut short at its end.
prefix_fields take_prefix_fields(binary_file& file, bool long_length, bool with_flags) {
    const std::size_t length_size = long_length ? 4 : 2;
    const std::size_t flags_size = with_flags ? 2 : 0;
    const std::size_t size = length_size + flags_size + 12;
    const std::span<const std::uint8_t> view = file.read_view(size);
    if (view.size() != size) {
        file.seek_relative(-static_cast<std::int64_t>(view.size()));
        return read_prefix_fields(file, long_length, with_flags);
    }
    prefix_fields f;
    f.length = long_length ? read_i32_le(view, 0) : read_i16_le(view, 0);
    std::size_t at = length_size;
    if (with_flags) f.flags = read_i16_le(view, at);
    at += flags_size;
    f.header_offset = read_i32_le(view, at);
    f.time = read_i32_le(view, at + 4);
    f.radar = read_i16_le(view, at + 8);
    f.beam = read_i16_le(view, at + 10);
    f.beam_whole = true;
    return f;
}

}  // namespace

std::int16_t read_qlm_record_header(qlm_reader& reader, std::int16_t& header_changed) {
    binary_file& file = reader.data_file;
    header_changed = 0;

    std::int16_t type = 0;
    if (!file.read_i16(type)) return step_end_of_data;
    reader.record_type = type;

    const prefix_fields prefix = take_prefix_fields(file, uses_long_framing(reader), reader.record_type >= 3000);
    reader.record_length = prefix.length;
    if (reader.record_type >= 3000) reader.record_flags = prefix.flags;
    reader.dc_power_present = (reader.record_type / 100) % 10 == 2;
    reader.raw_present = (reader.record_flags & 4) != 0;

    const std::int32_t header_offset = prefix.header_offset;
    if (header_offset != reader.cached_header_offset) switch_header_block(reader, header_offset, header_changed);

    reader.record_time = prefix.time;
    reader.record_tm = seconds_to_utc(reader.record_time);
    reader.time_key = qlm_time_key{static_cast<std::int16_t>(reader.record_tm.year_since_1900),
                                  static_cast<std::int16_t>(reader.record_tm.day_of_year + 1),
                                  static_cast<std::int16_t>(reader.record_tm.hour),
                                  static_cast<std::int16_t>(reader.record_tm.minute),
                                  static_cast<std::int16_t>(reader.record_tm.second)};

    reader.current_radar = prefix.radar;
    reader.current_beam = prefix.beam;
    bool last_read_whole = prefix.beam_whole;

    // The block holds radar record 0 only: a record of another radar, or of a
    // beam or mode outside the tables, has no mode and therefore no items.
    beam_entry_fields beam;
    mode_entry mode;
    reader.current_mode = -1;
    if (reader.current_radar == 0 && read_beam_entry(reader.site_config, reader.current_beam, beam) &&
        read_mode_entry(reader.site_config, beam.mode, mode))
        reader.current_mode = beam.mode;

    site_config_bytes& block = reader.site_config;
    if (radar_i16(block, radar_offset::window2_points) <= 1) {
        set_radar_i16(block, radar_offset::window1_start, 1);
        set_radar_i16(block, radar_offset::window1_points, mode.pts);
        set_radar_i16(block, radar_offset::window2_start, 1);
        set_radar_i16(block, radar_offset::window2_points, 0);
    }

    bool mode_words = reader.record_type >= 3000;
    if (!mode_words) {
        const std::int64_t nhts = mode.nhts;
        const std::int64_t pts = mode.pts;
        const std::int64_t bound = reader.record_flags == 0 ? 5 * nhts + 18 : nhts * (4 * pts + 5) + 22;
        mode_words = reader.record_length > bound;
    }
    if (mode_words) {
        std::int16_t coherent_integrations = 0;
        std::int16_t mode_count = 0;
        file.read_i16(coherent_integrations);
        last_read_whole = file.read_i16(mode_count);
        if (reader.current_mode >= 0) set_mode_words(block, reader.current_mode, coherent_integrations, mode_count);
    }
    return last_read_whole ? step_ok : step_prefix_short;
}

std::int16_t advance_qlm_record(qlm_reader& reader) {
    if (reader.record_length < minimum_record_length(reader)) {
        // A length that does not cover its own prefix cannot move the reader
        // on; the data end there rather than loop on one record.
        if (!reader.reports.bad_length_reported) {
            report_reader_message(reader, 
                qlm_diagnostic_code::record_length_too_short, console_stream::standard_error,
                format_text("\aRecord at offset %lld has length %ld, shorter than its prefix; data end there\n",
                            static_cast<long long>(reader.record_position), static_cast<long>(reader.record_length)),
                format_text("a record's length of %ld bytes is shorter than its prefix; the data end there",
                            static_cast<long>(reader.record_length)));
            reader.reports.bad_length_reported = true;
        }
        return step_past_end;
    }
    const std::int64_t next = reader.record_position + reader.record_length;
    if (next > reader.data_file_length) {
        reader.record_position = next;
        return step_past_end;
    }
    reader.record_position = next;
    reader.data_file.seek_set(reader.record_position);
    return step_ok;
}

namespace {

// Steps back over the record that ends at the present position. The first
// step of a move crosses the current record, whose length is known; a trailer
// that disagrees with it is damaged and the known length is used instead.
std::int16_t step_back(qlm_reader& reader, bool over_current_record) {
    binary_file& file = reader.data_file;
    if (file.tell() <= 0) return step_start_reached;
    const bool wide = uses_long_framing(reader);
    const int width = wide ? 4 : 2;
    // Over the current record the known length wins whatever its trailer
    // says, so the trailer is not read: reading it would only cost a refill
    // of the file's buffer when the record ends past the buffered bytes.
    std::int32_t trailer = reader.record_length;
    if (!over_current_record) {
        trailer = 0;
        if (file.seek_relative(-width)) {
            if (wide) {
                file.read_i32(trailer);
            } else {
                std::int16_t short_trailer = 0;
                file.read_i16(short_trailer);
                trailer = short_trailer;
            }
        }
    }
    if (trailer < width || trailer > file.tell()) {
        // A trailer that would move outside the file: nothing before it can be
        // trusted, so the move ends at the start of the file.
        file.seek_set(0);
        reader.record_position = 0;
        return step_start_reached;
    }
    file.seek_relative(-static_cast<std::int64_t>(trailer));
    reader.record_position -= trailer;
    return step_ok;
}

}  // namespace

std::int16_t skip_qlm_records(qlm_reader& reader, std::int16_t offset) {
    if (offset == 1) return step_ok;
    if (offset >= 2) {
        for (int k = 0; k < offset - 1; ++k) {
            std::int16_t changed = 0;
            if (read_qlm_record_header(reader, changed) != step_ok) return step_past_end;
            if (advance_qlm_record(reader) != step_ok) return step_past_end;
        }
        return step_ok;
    }
    for (int k = 0; k < 1 - offset; ++k) {
        const std::int16_t result = step_back(reader, k == 0);
        if (result != step_ok) return result;
    }
    return step_ok;
}

std::int32_t compare_qlm_time(const qlm_time_key& a, const qlm_time_key& b) {
    const std::int16_t fa[] = {a.year, a.day_of_year, a.hour, a.minute, a.second};
    const std::int16_t fb[] = {b.year, b.day_of_year, b.hour, b.minute, b.second};
    for (int k = 0; k < 5; ++k) {
        if (fa[k] > fb[k]) return 1;
        if (fa[k] < fb[k]) return -1;
    }
    return 0;
}

}  // namespace kelvane
