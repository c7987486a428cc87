// The reader value: open files, position, header offset cache, the current
// record's prefix fields, the selection, the site configuration block, the
// record arrays, the diagnostics sink, the MEMTRACK log's path and the
// reports given once. Each walk owns one; nothing of it is shared with
// another reader. Programs do not include this header; they go through
// reader.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "platform/calendar.h"
#include "reader/diagnostics.h"
#include "reader/internal/site_config.h"

namespace kelvane {

inline constexpr int max_met_instruments = 210;
inline constexpr int moment_capacity = 256;       // items per moment array
inline constexpr int spec_capacity = 131072;      // spectrum values
inline constexpr int raw_capacity = 262144;       // raw values
inline constexpr int moment_block_floats = 10 * moment_capacity + max_met_instruments;  // 2770
inline constexpr std::size_t moment_block_bytes = moment_block_floats * sizeof(float);     // 11080

// Years since 1900, day of the year from 1, hour, minute, second (UTC).
struct qlm_time_key {
    std::int16_t year = 0;
    std::int16_t day_of_year = 0;
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
};

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
using float_storage = std::unique_ptr<float, free_deleter>;

// The eleven arrays carved out of the one moment block (the block the
// allocation log tags "hdr"; it has nothing to do with the header file), in
// block order: the ten moment arrays and the met values.
struct moment_arrays {
    float* velocity = nullptr;
    float* power = nullptr;
    float* noise = nullptr;
    float* snr = nullptr;
    float* width = nullptr;
    float* velocity_2 = nullptr;
    float* power_2 = nullptr;
    float* snr_2 = nullptr;
    float* width_2 = nullptr;
    float* aux_2 = nullptr;
    float* met_values = nullptr;
};

// Reports of damaged input that are given once per opened data file, so that
// a day of such records does not flood the console.
struct once_per_file_reports {
    bool header_error_reported = false;
    bool capacity_reported = false;
    bool bad_length_reported = false;
};

struct qlm_reader {
    // Where the reader's messages go.
    qlm_diagnostics_sink sink = print_console_diagnostic;

    binary_file data_file;
    binary_file header_file;
    std::string open_file_name;
    std::int64_t data_file_length = 0;
    std::int64_t record_position = 0;
    // Where the record last read for delivery begins.
    std::int64_t current_record_offset = 0;
    std::int32_t cached_header_offset = -1;

    std::int16_t record_type = 0;
    std::int32_t record_length = 0;
    std::int16_t record_flags = 0;
    bool dc_power_present = false;
    bool raw_present = false;
    std::int32_t record_time = 0;
    utc_time record_tm{};
    qlm_time_key time_key{};
    std::int16_t current_radar = 0;
    std::int16_t current_beam = 0;
    // Mode of the current record's beam; -1 when the record's radar or beam
    // lies outside the block's tables, and then the record has no items.
    std::int16_t current_mode = 0;
    std::int16_t selected_radar = 0;
    std::int16_t selected_beam = 0;

    site_config_bytes site_config{};
    std::int16_t header_version = 0;
    std::int16_t met_count = 0;
    std::array<std::int16_t, max_met_instruments> met_instruments{};

    // Record arrays, allocated on first need and kept for the reader's life.
    float_storage moment_block;
    moment_arrays arrays;
    float_storage spec;
    float_storage raw;
    float_storage dcpow;
    int dcpow_capacity = 0;
    // How many items the current record put into the moment arrays, and how
    // many values into the met values, the spectra and the raw array.
    int moment_items_read = 0;
    // The Nyquist velocity in m/s that the current record's moment sets were
    // decoded with: velocities and widths are stored as fractions of it.
    float velocity_scale = 0.0f;
    // Whether the current record carried a second moment set (the arrays of
    // the second set hold zeros when it did not).
    bool second_set_read = false;
    int met_values_read = 0;
    int spectra_values_read = 0;
    int raw_values_read = 0;
    // A program that has no use for the spectrum values has them passed over
    // in the file instead of read; everything else about them stays the same.
    bool spectrum_values_wanted = true;
    // The bytes of the block being decoded, read in one piece.
    std::vector<std::uint8_t> block_scratch;

    // The MEMTRACK log's path, once the variable has been found set.
    bool memtrack_known = false;
    std::string memtrack_path;

    once_per_file_reports reports;
};

// The long framing (32-bit length and trailer) of type codes from 3000 and of
// every record of a file opened with a spectral flag.
inline bool uses_long_framing(const qlm_reader& reader) {
    return reader.record_type >= 3000 || reader.record_flags != 0;
}

}  // namespace kelvane
