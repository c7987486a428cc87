#include "driver/output_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/noise_decibels.h"
#include "driver/record_lines.h"
#include "platform/file_size.h"
#include "platform/text_file_writer.h"

namespace kelvane {

namespace {

using line_buffer = std::array<char, line_buffer_size>;

// A character that could take the file name out of the current directory or
// that no file system accepts in a name.
bool is_unsafe_name_character(unsigned char c) {
    return c < 0x20 || c == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// "%.3s%02d%03d" and the extension, from the first three characters of the
// site name with the unsafe ones replaced.
std::string build_file_name(const run_state& run, const output_kind& kind) {
    std::string name;
    const char* site = run.site_name.c_str();
    for (int i = 0; i < 3 && site[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(site[i]);
        name.push_back(is_unsafe_name_character(c) ? '_' : static_cast<char>(c));
    }
    char digits[2 * int_field_max];
    char* end = put_int_zero_padded(digits, kind.year2, 2);
    end = put_int_zero_padded(end, kind.day, 3);
    name.append(digits, end);
    name.append(kind.extension);
    return name;
}

// Names the kind's file for the record's year and day and takes its size as
// the place where the buffer's text will land (0: missing or empty, so the
// file needs its header line).
void name_output_file(const run_state& run, output_kind& kind, const record_value& record) {
    kind.year2 = static_cast<std::int16_t>(record.year % 100);
    kind.day = record.day_of_year;
    kind.file_name = build_file_name(run, kind);
    kind.file_offset = query_file_size(kind.file_name).value_or(0);
}

void print_open_failure(const std::string& file_name) {
    std::printf("Kelvane32 Error: Cannot open output file %s\n", file_name.c_str());
}

void print_write_failure(const std::string& file_name) {
    std::printf("Kelvane32 Error: Cannot write output file %s\n", file_name.c_str());
}

void print_growth_failure(const output_kind& kind) {
    std::fputs(kind.is_wind ? "Kelvane32 Error: Error allocating memory for wind output"
                            : "Kelvane32 Error: Error allocating memory for temp output",
               stdout);
}

// Appends the whole buffer to the named file in one open, append and close.
writer_status write_buffer_to_file(output_kind& kind) {
    text_append_file file;
    if (!file.open(kind.file_name)) {
        print_open_failure(kind.file_name);
        return writer_status::file_failed;
    }
    const bool written = file.append_as_stored(std::string_view(kind.buffer.data(), kind.buffer.size()));
    const bool closed = file.close();
    kind.buffer.clear();
    kind.line_ends = 0;
    if (!written || !closed) {
        print_write_failure(kind.file_name);
        return writer_status::file_failed;
    }
    return writer_status::ok;
}

// Copies text as it goes to disk, holding line_ends CR LF line ends, to the
// end of the buffer. The buffer only grows for a record larger than the room
// kept free at a flush, so that the record still goes out whole; otherwise
// its capacity is already there. For the wind kind the offset advances by the
// text's length on disk.
writer_status append_stored_text(output_kind& kind, const char* text, std::size_t length, std::size_t line_ends) {
    try {
        kind.buffer.insert(kind.buffer.end(), text, text + length);
    } catch (const std::bad_alloc&) {
        print_growth_failure(kind);
        return writer_status::memory_failed;
    } catch (const std::length_error&) {
        print_growth_failure(kind);
        return writer_status::memory_failed;
    }
    kind.line_ends += line_ends;
    if (kind.is_wind) {
        kind.file_offset += static_cast<std::int64_t>(length);
    }
    return writer_status::ok;
}

// Copies text with line feeds alone, each becoming CR LF.
writer_status append_text(output_kind& kind, const char* text, std::size_t length) {
    std::array<char, 2 * line_buffer_size> room;
    std::string large;
    char* stored = room.data();
    if (2 * length > room.size()) {
        large.resize(2 * length);
        stored = large.data();
    }
    std::size_t n = 0;
    std::size_t line_ends = 0;
    for (std::size_t k = 0; k < length; ++k) {
        if (text[k] == '\n') {
            stored[n++] = '\r';
            ++line_ends;
        }
        stored[n++] = text[k];
    }
    return append_stored_text(kind, stored, n, line_ends);
}

writer_status append_line(output_kind& kind, const line_buffer& line, std::size_t length) {
    return append_text(kind, line.data(), length);
}

// A file that was missing or empty when it was named starts with the file
// header line, once.
writer_status apply_header_rule(const run_state& run, output_kind& kind) {
    if (kind.file_offset != 0) {
        return writer_status::ok;
    }
    writer_status status;
    const std::size_t room = file_header_line_size(run);
    if (room <= line_buffer_size) {
        line_buffer line;
        status = append_line(kind, line, format_file_header_line(line.data(), run));
    } else {
        std::string line(room, '\0');
        status = append_text(kind, line.data(), format_file_header_line(line.data(), run));
    }
    if (status == writer_status::ok && !kind.is_wind) {
        kind.file_offset = static_cast<std::int64_t>(kind.buffer.size() - kind.line_ends);
    }
    return status;
}

// Values past the end of a view read as 0: items the record did not fill
// print as zeros.
float float_at(std::span<const float> values, int i) {
    if (static_cast<std::size_t>(i) >= values.size()) {
        return 0.0f;
    }
    return values[static_cast<std::size_t>(i)];
}

// The five values a height line is made of, for one moment set.
struct height_columns {
    std::span<const float> velocity;
    std::span<const float> snr;
    std::span<const float> width;
    std::span<const float> noise;  // the first set's noise, for both sets
    std::span<const float> aux;    // empty for the first set
};

// The floats of one height.
struct height_values {
    float velocity;
    float snr;
    float width;
    float noise;
    float aux;  // 0 for the first set
};

// The heights below the returned count lie inside every view the set's lines
// read, so their values are taken without a test each.
int heights_inside(const height_columns& set, bool second_set, int nhts) {
    std::size_t inside = std::min({set.velocity.size(), set.snr.size(), set.width.size(), set.noise.size()});
    if (second_set) {
        inside = std::min(inside, set.aux.size());
    }
    return nhts < 0 ? 0 : static_cast<int>(std::min(inside, static_cast<std::size_t>(nhts)));
}

height_values values_inside(const height_columns& set, bool second_set, int i) {
    const auto k = static_cast<std::size_t>(i);
    return {set.velocity[k], set.snr[k], set.width[k], set.noise[k], second_set ? set.aux[k] : 0.0f};
}

height_values values_at(const height_columns& set, int i) {
    return {float_at(set.velocity, i), float_at(set.snr, i), float_at(set.width, i), float_at(set.noise, i),
            float_at(set.aux, i)};
}

// One height line at line, with its CR LF line end; returns its length.
std::size_t put_height_line(char* line, noise_memo_slots memo, std::int16_t pts, const height_values& v,
                            bool second_set) {
    const noise_columns& noise = noise_decibel_columns(memo, pts, v.noise);
    const double snr = static_cast<double>(v.snr);
    // The total power in dB: snr in dB plus the noise summed over the points.
    const double power = snr + noise.summed_noise_db;
    const std::size_t length =
        second_set ? format_height_line(line, v.velocity, v.snr, power, v.width,
                                        prepared_fixed3_field(static_cast<double>(v.aux)))
                   : format_height_line(line, v.velocity, v.snr, power, v.width, noise.noise_db);
    line[length - 1] = '\r';
    line[length] = '\n';
    return length + 1;
}

// Height lines of a wind record or of RASS block 1 (column 5: the noise in
// dB), or of RASS block 2 (column 5: the auxiliary value as it stands, and
// block 1's noise in the total power, since the second set has none).
template <bool second_set>
writer_status append_set_height_lines(output_kind& kind, noise_memo& memo, const record_value& record,
                                      const height_columns& set) {
    // The lines are formatted straight into a chunk that goes to the buffer
    // whenever it might not take the next line. Each line ends in the one
    // line feed that becomes CR LF here, so the chunk's line count is its
    // count of line ends.
    std::array<char, 16 * 1024> chunk;
    static_assert(sizeof chunk > line_buffer_size);
    std::size_t used = 0;
    std::size_t lines = 0;
    // Copied out: the lines' characters could otherwise be stored over any
    // of these, so they would be read again for every line.
    const height_columns views = set;
    const noise_memo_slots memo_slots = slots_of(memo);
    const std::int16_t pts = record.pts;
    const int nhts = record.nhts;
    const int inside = heights_inside(views, second_set, nhts);
    for (int i = 0; i < nhts; ++i) {
        if (chunk.size() - used <= line_buffer_size) {
            if (const auto status = append_stored_text(kind, chunk.data(), used, lines); status != writer_status::ok) {
                return status;
            }
            used = 0;
            lines = 0;
        }
        const height_values v = i < inside ? values_inside(views, second_set, i) : values_at(views, i);
        used += put_height_line(chunk.data() + used, memo_slots, pts, v, second_set);
        ++lines;
    }
    return append_stored_text(kind, chunk.data(), used, lines);
}

// One loop for each set, so that neither tests which set it writes on every line.
writer_status append_height_lines(output_kind& kind, noise_memo& memo, const record_value& record,
                                  const height_columns& set, bool second_set) {
    return second_set ? append_set_height_lines<true>(kind, memo, record, set)
                      : append_set_height_lines<false>(kind, memo, record, set);
}

height_columns first_set_of(const record_value& record) {
    return {record.decoded.velocity, record.decoded.snr, record.decoded.width, record.decoded.noise, {}};
}

height_columns second_set_of(const record_value& record) {
    return {record.decoded.velocity_2, record.decoded.snr_2, record.decoded.width_2, record.decoded.noise,
            record.decoded.aux_2};
}

void print_echo_line(const run_state& run, const char* label, const record_value& record) {
    if (!run.show_messages) {
        return;
    }
    line_buffer line;
    const std::size_t length = format_echo_line(line.data(), label, record);
    std::fwrite(line.data(), 1, length, stdout);
}

// Block of a RASS record: first line with its beam field, mode line, heights.
writer_status append_rass_block_head(output_kind& kind, const record_value& record, std::int32_t beam_field) {
    line_buffer line;
    if (const auto status = append_line(kind, line, format_rass_first_line(line.data(), record, beam_field));
        status != writer_status::ok) {
        return status;
    }
    return append_line(kind, line, format_mode_line(line.data(), record));
}

}  // namespace

bool allocate_output_buffer(output_kind& kind) {
    try {
        // Filled once so the pages are really there, then emptied: the
        // capacity stays for the run. The text it holds has CR LF line ends,
        // so it takes up to twice its length with line feeds alone.
        kind.buffer.assign(2 * output_buffer_size, '\0');
        kind.buffer.clear();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

writer_status flush_output(run_state& run, output_kind& kind, const record_value& record) {
    // A kind that has no file yet always takes the flush path, so that no
    // text is ever buffered without a file to go to.
    if (!kind.first && kind.buffer.size() - kind.line_ends < flush_threshold && record.day_of_year == kind.day) {
        return writer_status::ok;
    }
    if (kind.first) {
        kind.first = false;
        // Asked before the open, so a file that the open creates still
        // counts as missing and gets its header line.
        name_output_file(run, kind, record);
    }
    // On the kind's first flush this appends nothing and only creates the file.
    if (const auto status = write_buffer_to_file(kind); status != writer_status::ok) {
        return status;
    }
    if (record.day_of_year != kind.day) {
        name_output_file(run, kind, record);
    }
    return writer_status::ok;
}

writer_status write_wind_record(run_state& run, const record_value& record) {
    const int entry = find_or_add_beam_entry(run.catalogue, record.azimuth, record.elevation, record.mode_parameter,
                                             record.pulse_period_ns, record.record_ticks);
    if (entry < 0) {
        std::fputs("Kelvane32 Error: Too many beam configurations (more than 999)\n", stdout);
        return writer_status::catalogue_full;
    }
    open_wind_record_slot(run.wind_locations, entry);
    output_kind& kind = run.wind;
    if (const auto status = flush_output(run, kind, record); status != writer_status::ok) {
        return status;
    }
    if (const auto status = apply_header_rule(run, kind); status != writer_status::ok) {
        return status;
    }
    record_wind_location(run.wind_locations, entry, kind.file_name, kind.file_offset);
    print_echo_line(run, "WIND", record);

    line_buffer line;
    if (const auto status = append_line(kind, line, format_wind_first_line(line.data(), record));
        status != writer_status::ok) {
        return status;
    }
    if (const auto status = append_line(kind, line, format_mode_line(line.data(), record));
        status != writer_status::ok) {
        return status;
    }
    return append_height_lines(kind, run.noise, record, first_set_of(record), false);
}

writer_status write_rass_record(run_state& run, const record_value& record) {
    output_kind& kind = run.rass;
    if (const auto status = flush_output(run, kind, record); status != writer_status::ok) {
        return status;
    }
    if (const auto status = apply_header_rule(run, kind); status != writer_status::ok) {
        return status;
    }
    print_echo_line(run, "RASS", record);

    if (const auto status = append_rass_block_head(kind, record, record.beam); status != writer_status::ok) {
        return status;
    }
    if (const auto status = append_height_lines(kind, run.noise, record, first_set_of(record), false);
        status != writer_status::ok) {
        return status;
    }

    if (const auto status = append_rass_block_head(kind, record, static_cast<std::int32_t>(record.beam) + 1);
        status != writer_status::ok) {
        return status;
    }
    return append_height_lines(kind, run.noise, record, second_set_of(record), true);
}

writer_status final_flush(run_state& run) {
    for (output_kind* kind : {&run.wind, &run.rass}) {
        if (kind->buffer.empty()) {
            continue;
        }
        if (const auto status = write_buffer_to_file(*kind); status != writer_status::ok) {
            return status;
        }
    }
    return writer_status::ok;
}

}  // namespace kelvane
