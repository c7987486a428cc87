// Opening a data file with its header file and moving through its records:
// to a time, to the first record of the selection and on to the next.
#include <utility>

#include "platform/windows_path.h"
#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_steps.h"

namespace kelvane {

namespace {

constexpr std::size_t max_path_length = 255;

// The current record's prefix fields, kept across a read that may fail, so
// that a failed read at the end of the data leaves the last record current.
struct prefix_snapshot {
    std::int16_t record_type;
    std::int32_t record_length;
    std::int16_t record_flags;
    bool dc_power_present;
    bool raw_present;
    std::int32_t record_time;
    utc_time record_tm;
    qlm_time_key time_key;
    std::int16_t current_radar;
    std::int16_t current_beam;
    std::int16_t current_mode;
    std::int64_t record_position;
};

prefix_snapshot take_snapshot(const qlm_reader& s) {
    return {s.record_type, s.record_length, s.record_flags, s.dc_power_present, s.raw_present, s.record_time,
            s.record_tm, s.time_key, s.current_radar, s.current_beam, s.current_mode, s.record_position};
}

void restore_snapshot(qlm_reader& s, const prefix_snapshot& p) {
    s.record_type = p.record_type;
    s.record_length = p.record_length;
    s.record_flags = p.record_flags;
    s.dc_power_present = p.dc_power_present;
    s.raw_present = p.raw_present;
    s.record_time = p.record_time;
    s.record_tm = p.record_tm;
    s.time_key = p.time_key;
    s.current_radar = p.current_radar;
    s.current_beam = p.current_beam;
    s.current_mode = p.current_mode;
    s.record_position = p.record_position;
    s.data_file.seek_set(p.record_position);
}

bool matches_selection(const qlm_reader& s) {
    return (s.current_radar == s.selected_radar || s.selected_radar == -1) &&
           (s.current_beam == s.selected_beam || s.selected_beam == -1);
}

// Advances past the current record; when it cannot (it runs past the end or
// its length is broken), the reader goes back to the record's first byte, so
// no prefix is ever read from inside a record.
bool advance_or_stay(qlm_reader& reader) {
    const std::int64_t start = reader.record_position;
    if (advance_qlm_record(reader) == step_ok) return true;
    reader.record_position = start;
    reader.data_file.seek_set(start);
    return false;
}

// The header file lies beside the data file: the first letter of the file
// name becomes 'h'. Empty when the path has no file name to change.
std::string header_file_path(const std::string& path) {
    path_parts parts = split_path(path);
    if (parts.file_name.empty()) return {};
    parts.file_name[0] = 'h';
    return join_path(parts);
}

// The header file's name as its user would type it beside the data file's
// typed name: a data file name typed with a capital first letter has its
// header file under a capital 'H'. Empty when nothing was typed.
std::string typed_header_file_path(const std::string& typed_path) {
    path_parts parts = split_path(typed_path);
    if (parts.file_name.empty()) return {};
    const char first = parts.file_name[0];
    parts.file_name[0] = first >= 'A' && first <= 'Z' ? 'H' : 'h';
    return join_path(parts);
}

// Reads prefixes from the current position until one matches the selection,
// then moves back onto it and reads its body.
std::int16_t walk_to_matching_record(qlm_reader& reader, std::int16_t& header_changed) {
    for (;;) {
        std::int16_t changed = 0;
        if (read_qlm_record_header(reader, changed) != step_ok) return 0;
        if (changed) header_changed = 1;
        if (advance_qlm_record(reader) != step_ok) return 0;
        if (matches_selection(reader)) break;
    }
    if (skip_qlm_records(reader, 0) != step_ok) return 0;
    return read_qlm_record_body(reader) == 0 ? 1 : 0;
}

void report_refused_path(const qlm_reader& reader, const std::string& path, qlm_diagnostic_code code, std::string text,
                         std::string explanation) {
    qlm_diagnostic diagnostic;
    diagnostic.code = code;
    diagnostic.console_text = std::move(text);
    diagnostic.explanation = std::move(explanation);
    diagnostic.data_file = path;
    report_qlm_diagnostic(reader, diagnostic);
}

void close_reader_files(qlm_reader& reader) {
    reader.open_file_name.clear();
    reader.header_file.close();
    reader.data_file.close();
}

}  // namespace

std::int16_t open_qlm_file(qlm_reader& reader, const std::string& path, std::int16_t spectral_flag,
                           const std::string& typed_path) {
    reader.record_flags = spectral_flag;

    // A refused path ends like any failed open: no file stays open.
    const std::string header_path = path.size() > max_path_length ? std::string() : header_file_path(path);
    if (header_path.empty()) {
        if (path.size() > max_path_length)
            report_refused_path(reader, path, qlm_diagnostic_code::data_path_too_long,
                                format_text("\aData file path is longer than %zu characters\n", max_path_length),
                                format_text("the path is longer than %zu characters", max_path_length));
        else
            report_refused_path(reader, path, qlm_diagnostic_code::data_path_without_file_name,
                                format_text("\aData file path %s has no file name\n", path.c_str()),
                                "the path names no file");
        close_reader_files(reader);
        return 0;
    }

    if (path != reader.open_file_name || !reader.data_file.is_open()) {
        close_reader_files(reader);
        if (!reader.data_file.open(resolve_host_path(path, typed_path))) return 0;
        if (!reader.header_file.open(resolve_host_path(header_path, typed_header_file_path(typed_path)))) {
            reader.data_file.close();
            return 0;
        }
        // Reports given once belong to the file they were given for.
        reader.reports = once_per_file_reports{};
    }
    reader.open_file_name = path;
    reader.data_file_length = reader.data_file.length();
    reader.cached_header_offset = -1;
    reader.record_position = 0;
    reader.data_file.seek_set(0);

    // Read the first record's prefix (and with it the first header block),
    // and stand again on its first byte.
    std::int16_t changed = 0;
    if (read_qlm_record_header(reader, changed) == step_ok && advance_or_stay(reader)) skip_qlm_records(reader, 0);
    reader.data_file.seek_set(reader.record_position);
    return 1;
}

std::int16_t set_qlm_radar(qlm_reader& reader, std::int16_t radar) {
    const int radar_count = site_i16(reader.site_config, site_offset::radar_count);
    if (radar != -1 && (radar < 0 || radar > radar_count - 1 || radar > 0)) return 0;
    reader.selected_radar = radar;
    return 1;
}

std::int16_t set_qlm_beam(qlm_reader& reader, std::int16_t beam) {
    // With any radar selected, the bound is taken from the one radar record
    // the block holds.
    const int beam_count = radar_i16(reader.site_config, radar_offset::beam_count);
    if (beam != -1 && (beam < 0 || beam > beam_count - 1)) return 0;
    reader.selected_beam = beam;
    return 1;
}

std::int16_t find_qlm_time(qlm_reader& reader, std::int16_t year, std::int16_t day_of_year, std::int16_t hour,
                           std::int16_t minute, std::int16_t second, std::int16_t& header_changed) {
    const qlm_time_key wanted{static_cast<std::int16_t>(year >= 1900 ? year - 1900 : year), day_of_year, hour,
                              minute, second};
    header_changed = 0;
    // Whether the reader stands past the current record (true) or on its
    // first byte (false) when the search ends.
    bool past_current = true;

    bool scan_forward = compare_qlm_time(wanted, reader.time_key) > 0;
    if (!scan_forward) {
        for (;;) {
            const std::int64_t before = reader.record_position;
            const std::int16_t moved = skip_qlm_records(reader, -20);
            std::int16_t changed = 0;
            const std::int16_t read = read_qlm_record_header(reader, changed);
            if (changed) header_changed = 1;
            if (read != step_ok) reader.data_file.seek_set(reader.record_position);
            past_current = read == step_ok && advance_or_stay(reader);
            if (moved != step_ok || read != step_ok || !past_current) break;
            if (compare_qlm_time(wanted, reader.time_key) >= 0) break;
            // Damaged trailers must not turn the search into a loop.
            if (reader.record_position >= before) break;
        }
        scan_forward = past_current && compare_qlm_time(wanted, reader.time_key) > 0;
    }
    if (scan_forward) {
        for (;;) {
            const prefix_snapshot last = take_snapshot(reader);
            std::int16_t changed = 0;
            if (read_qlm_record_header(reader, changed) != step_ok) {
                restore_snapshot(reader, last);
                break;
            }
            if (changed) header_changed = 1;
            if (!advance_or_stay(reader)) {
                past_current = false;
                break;
            }
            if (compare_qlm_time(wanted, reader.time_key) <= 0) break;
        }
    }
    if (past_current) skip_qlm_records(reader, 0);
    reader.selected_radar = reader.current_radar;
    reader.selected_beam = reader.current_beam;
    return read_qlm_record_body(reader) == 0 ? 1 : 0;
}

std::int16_t first_qlm_record(qlm_reader& reader, std::int16_t& header_changed) {
    reader.data_file.seek_set(0);
    reader.cached_header_offset = -1;
    reader.record_position = 0;
    header_changed = 0;
    return walk_to_matching_record(reader, header_changed);
}

std::int16_t next_qlm_record(qlm_reader& reader, std::int16_t& header_changed) {
    header_changed = 0;
    return walk_to_matching_record(reader, header_changed);
}

std::int16_t read_qlm_record_body(qlm_reader& reader) {
    reader.current_record_offset = reader.data_file.tell();
    std::int16_t ignored = 0;
    read_qlm_record_header(reader, ignored);
    if (set_qlm_arrays(reader) != 0) return 1;
    decode_qlm_data_block(reader);
    return 0;
}

std::int16_t get_qlm_beam(const qlm_reader& reader) { return reader.current_beam; }

std::int32_t get_qlm_time(const qlm_reader& reader, std::int16_t& year, std::int16_t& day_of_year,
                          std::int16_t& hour, std::int16_t& minute, std::int16_t& second) {
    year = reader.time_key.year;
    day_of_year = reader.time_key.day_of_year;
    hour = reader.time_key.hour;
    minute = reader.time_key.minute;
    second = reader.time_key.second;
    return reader.record_time;
}

}  // namespace kelvane
