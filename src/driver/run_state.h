// What the converter keeps for the run: the site values of its file header
// lines, the two output kinds with their buffers, the beam catalogue and where
// each of its wind records went, and the memo of the height lines' noise
// columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/noise_decibels.h"
#include "driver/wind_record_locations.h"
#include "walk/beam_catalogue.h"

namespace kelvane {

inline constexpr std::size_t output_buffer_size = 65536;
inline constexpr std::size_t flush_reserve = 8192;
inline constexpr std::size_t flush_threshold = output_buffer_size - flush_reserve;  // 57344

// One output kind: the wind file (.raw) or the RASS file (.rat).
struct output_kind {
    const char* extension = ".raw";
    bool is_wind = true;
    // The text as it goes to disk, each line ending in CR LF, and the number
    // of those line ends: the flush rule tests the length the text has with
    // line feeds alone, size() less line_ends.
    std::vector<char> buffer;
    std::size_t line_ends = 0;
    std::string file_name;       // at most 12 characters
    std::int16_t day = 0;        // day of year of the named file
    std::int16_t year2 = 0;      // two-digit year of the named file
    bool first = true;
    // Wind: offset in the file at which the buffer's next byte will land,
    // counting CR LF. RASS: the file's size when it was named, made non-zero
    // once the header is in the buffer. 0 means the file needs its header.
    std::int64_t file_offset = 0;
};

struct run_state {
    bool show_messages = true;
    std::string input_path;
    std::int16_t spectral_flag = 0;
    std::string site_name;  // lower-cased
    std::int16_t site_value_a = 0;
    std::int16_t site_value_b = 0;
    std::int32_t site_value_c = 0;
    std::string radar_name;
    std::int16_t radar_value = 0;
    std::int32_t radar_frequency = 0;
    output_kind wind{".raw", true, {}, 0, {}};
    output_kind rass{".rat", false, {}, 0, {}};
    beam_catalogue catalogue;
    wind_record_locations wind_locations;  // by catalogue entry
    noise_memo noise;
};

}  // namespace kelvane
