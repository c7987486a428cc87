#include "driver/record_lines.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

char* put_char(char* out, char c) {
    *out = c;
    return out + 1;
}

bool is_control_character(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

std::size_t finish_line(char* start, char* out) {
    *out++ = '\n';
    return static_cast<std::size_t>(out - start);
}

// Fields 1 to 7 of a record's first line, shared by the wind and RASS layouts:
// " %2d %3d %2d %3d %2d %2d %2d".
char* put_first_line_fields(char* out, const record_value& record) {
    out = put_int(put_char(out, ' '), record.elevation, 2);
    out = put_int(put_char(out, ' '), record.azimuth, 3);
    out = put_int(put_char(out, ' '), record.year % 100, 2);
    out = put_int(put_char(out, ' '), record.day_of_year, 3);
    out = put_int(put_char(out, ' '), record.hour, 2);
    out = put_int(put_char(out, ' '), record.minute, 2);
    out = put_int(put_char(out, ' '), record.second, 2);
    return out;
}

}  // namespace

std::size_t file_header_line_size(const run_state& run) {
    const std::size_t name = std::strlen(run.site_name.c_str());
    return 1 + (name > 30 ? name : 30) + 4 * (1 + int_field_max) + 1;
}

std::size_t format_file_header_line(char* out, const run_state& run) {
    char* const start = out;
    out = put_char(out, ' ');
    char* const name = out;
    out = put_text_left(out, run.site_name.c_str(), 30);
    // A damaged header block can hold a line feed, a carriage return or
    // another control character in the site name. Written as it is, it would
    // break the header line in two or end the file early for some readers of
    // text files; it is written as '_', as in the file names.
    std::replace_if(name, out, is_control_character, '_');
    out = put_int(put_char(out, ' '), run.site_value_a, 4);
    out = put_int(put_char(out, ' '), run.site_value_b, 5);
    out = put_int(put_char(out, ' '), run.site_value_c, 5);
    out = put_int(put_char(out, ' '), run.radar_frequency, 5);
    return finish_line(start, out);
}

std::size_t format_wind_first_line(char* out, const record_value& record) {
    char* const start = out;
    // The three blanks hold the beam index written in after the walk.
    out = put_char(put_char(out, ' '), ' ');
    out = put_first_line_fields(out, record);
    return finish_line(start, out);
}

std::size_t format_rass_first_line(char* out, const record_value& record, std::int32_t beam_field) {
    char* const start = out;
    out = put_int(out, beam_field, 0);
    out = put_first_line_fields(out, record);
    return finish_line(start, out);
}

std::size_t format_mode_line(char* out, const record_value& record) {
    char* const start = out;
    out = put_int(out, record.pulse_period_ns / 1000, 2);
    out = put_int(put_char(out, ' '), record.mode_parameter, 4);
    out = put_int(put_char(out, ' '), record.first_height_m, 3);
    out = put_int(put_char(out, ' '), record.height_spacing_m, 3);
    out = put_int(put_char(out, ' '), record.nhts, 3);
    out = put_int(put_char(out, ' '), record.coherent_integrations, 3);
    out = put_int(put_char(out, ' '), record.mode_count, 2);
    out = put_int(put_char(out, ' '), record.pts, 4);
    return finish_line(start, out);
}

std::size_t format_echo_line(char* out, const char* label, const record_value& record) {
    char* const start = out;
    const std::size_t label_length = std::strlen(label);
    std::memcpy(out, label, label_length);
    out += label_length;
    out = put_char(out, ':');
    out = put_int_zero_padded(put_char(out, ' '), record.elevation, 2);
    out = put_int_zero_padded(put_char(out, ' '), record.azimuth, 3);
    out = put_int(put_char(out, ' '), record.mode_parameter, 4);
    out = put_int_zero_padded(put_char(out, ' '), record.year % 100, 2);
    out = put_int_zero_padded(put_char(out, ' '), record.day_of_year, 3);
    out = put_int_zero_padded(put_char(out, ' '), record.hour, 2);
    out = put_int_zero_padded(put_char(out, ' '), record.minute, 2);
    out = put_int_zero_padded(put_char(out, ' '), record.second, 2);
    return finish_line(start, out);
}

}  // namespace kelvane
