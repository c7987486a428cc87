// The lines of the output files, formatted into a caller's line buffer. Each
// returns the number of characters written, the final line feed included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/fast_format.h"
#include "driver/run_state.h"
#include "walk/record_value.h"

namespace kelvane {

// Room for the longest line any record can give (five fixed fields of any
// float value and the tail, or the widest integer lines).
inline constexpr std::size_t line_buffer_size = 5 * fixed_field_max + 64;

// Room the file header line needs: the site name is never cut, so a name
// longer than the usual 31 characters needs more than line_buffer_size.
std::size_t file_header_line_size(const run_state& run);
// " %-30s %4d %5d %5d %5ld\n"
std::size_t format_file_header_line(char* out, const run_state& run);
// "   %2d %3d %2d %3d %2d %2d %2d\n"
std::size_t format_wind_first_line(char* out, const record_value& record);
// "%d %2d %3d %2d %3d %2d %2d %2d\n" with beam or beam + 1
std::size_t format_rass_first_line(char* out, const record_value& record, std::int32_t beam_field);
// "%2ld %4ld %3ld %3ld %3d %3d %2d %4d\n"
std::size_t format_mode_line(char* out, const record_value& record);
// "%8.3f %7.3f %7.3f %7.3f %7.3f %d\n" with the integer 0 last, of the
// columns as the writer holds them: velocity, snr and width are a record's
// floats (printed widened to double), power a double, and column 5 a double
// with its field of 8 worked out ahead (the noise in dB is remembered so).
// Inline: the writer calls it for every height of every record.
inline std::size_t format_height_line(char* out, float velocity, float snr, double power, float width,
                                      const fixed3_field& column5);
// The echo lines "WIND: ..." / "RASS: ..." (printed to standard output);
// label is "WIND" or "RASS", the colon and blank are added here.
std::size_t format_echo_line(char* out, const char* label, const record_value& record);

inline std::size_t format_height_line(char* out, float velocity, float snr, double power, float width,
                                      const fixed3_field& column5) {
    char* const start = out;
    // A value of at most 7 characters gives "%8.3f" and " %7.3f" alike, so
    // such a field and its separator go out as one piece of 8; a longer one
    // (a rare value, 99.9995 and more in magnitude) is printed in full.
    if (put_short_float_fixed3_8(out, velocity)) {
        out += 8;
    } else {
        out = put_fixed3_general(out, static_cast<double>(velocity), 8);
    }
    if (put_short_float_fixed3_8(out, snr)) {
        out += 8;
    } else {
        *out = ' ';
        out = put_fixed3_general(out + 1, static_cast<double>(snr), 7);
    }
    if (put_short_fixed3_8(out, power)) {
        out += 8;
    } else {
        *out = ' ';
        out = put_fixed3_general(out + 1, power, 7);
    }
    if (put_short_float_fixed3_8(out, width)) {
        out += 8;
    } else {
        *out = ' ';
        out = put_fixed3_general(out + 1, static_cast<double>(width), 7);
    }
    if (column5.short_text) {
        std::memcpy(out, column5.text.data(), 8);
        out += 8;
    } else {
        *out = ' ';
        out = put_fixed3_general(out + 1, column5.value, 7);
    }
    std::memcpy(out, " 0\n", 3);
    return static_cast<std::size_t>(out + 3 - start);
}

}  // namespace kelvane
