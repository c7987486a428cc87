// Builds profiler header and data files for tests from a short description:
// header blocks of any version at chosen offsets, and records in any of the
// three prefix layouts, with or without mode words, any data block, and
// deliberately wrong lengths, trailers or truncation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct mode_desc {
    std::int32_t pulse_period_ns = 0;
    std::int32_t mode_parameter = 0;
    std::int32_t first_gate_delay_ns = 0;
    std::int32_t gate_spacing_ns = 0;
    std::int16_t nhts = 0;
    std::int16_t coherent_integrations = 1;
    std::int16_t mode_count = 0;
    std::int16_t pts = 0;
    std::int16_t delay_correction_ns = 0;
};

struct beam_desc {
    std::int16_t direction = 0;
    std::int16_t mode = 0;
};

struct direction_desc {
    std::string name;  // written into a 12-byte field; 12 or more characters leave no terminator
    std::int16_t azimuth = 0;
    std::int16_t elevation = 0;
};

// The 560-byte site configuration block, described field by field.
struct site_desc {
    std::string site_name = "testsite";  // 32-byte field; 32 or more characters leave no terminator
    std::int16_t site_value_a = 0;
    std::int16_t site_value_b = 0;
    std::int16_t site_value_c = 0;
    std::int16_t radar_count = 1;
    std::string radar_name = "radar";
    std::int16_t radar_value = 0;
    std::int32_t radar_frequency = 91500;  // hundredths of a MHz
    std::int16_t beam_count = 0;
    std::vector<mode_desc> modes;            // at most 4 written
    std::vector<beam_desc> beams;            // at most 13 written
    std::vector<direction_desc> directions;  // at most 10 written
    std::int16_t window1_start = 1;
    std::int16_t window1_points = 0;
    std::int16_t window2_start = 1;
    std::int16_t window2_points = 0;
    std::int16_t nrx = 1;
};

std::array<std::uint8_t, 560> encode_site_config(const site_desc& site);

struct header_block_desc {
    std::int16_t version = 103;
    std::int16_t met_count = 0;                 // written for versions 103 and above
    std::vector<std::int16_t> met_instruments;  // written after the block's trailing word
    site_desc site;
};

// The bytes of one header block (version word, ..., site block, 4-byte word,
// met list).
std::vector<std::uint8_t> encode_header_block(const header_block_desc& block);

// A header file: blocks placed at chosen offsets, gaps zero-filled.
struct header_file {
    std::vector<std::uint8_t> bytes;
    // Appends a block at the end and returns its offset.
    std::int32_t add_block(const header_block_desc& block);
    // Places a block at an offset, growing the file as needed.
    void place_block(std::int32_t offset, const header_block_desc& block);
};

struct record_desc {
    std::int16_t type_code = 1000;
    std::int16_t flags = 0;  // written only for type codes 3000 and above
    std::int32_t header_offset = 0;
    std::int32_t time = 0;   // seconds since 1970
    std::int16_t radar = 0;
    std::int16_t beam = 0;
    // The two mode words; written when set (always set them for 3000 and up).
    std::optional<std::int16_t> coherent_integrations;
    std::optional<std::int16_t> mode_count;
    std::vector<std::uint8_t> data_block;
    // Overrides: the length field, the trailer's value, and whether the
    // framing is long (4-byte length and trailer) instead of following the
    // file's rule.
    std::optional<std::int32_t> length;
    std::optional<std::int32_t> trailer;
    std::optional<bool> long_framing;
};

// A data file: records back to back. The framing follows the reader's rule:
// long framing for type codes of 3000 and above, and for lower type codes
// when the flags in force (the spectral flag, or the flags of the last record
// of type 3000 and above) are not 0.
struct data_file {
    explicit data_file(std::int16_t spectral_flag = 0) : flags_in_force(spectral_flag) {}
    std::int16_t flags_in_force;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> record_offsets;
    // Appends a record; returns its offset.
    std::int32_t add_record(const record_desc& record);
    void truncate(std::size_t size) { if (size < bytes.size()) bytes.resize(size); }
};

// Little-endian appenders for data blocks.
void put_i8(std::vector<std::uint8_t>& out, int value);
void put_i16(std::vector<std::uint8_t>& out, std::int16_t value);
void put_i32(std::vector<std::uint8_t>& out, std::int32_t value);
void put_f32(std::vector<std::uint8_t>& out, float value);

// Moment items as they are stored.
struct compact_item { std::int16_t velocity; std::uint8_t width; std::int8_t snr; std::int8_t noise; };
struct full_item { std::int16_t velocity; std::uint16_t width; std::int16_t snr; std::int16_t noise; std::optional<std::int16_t> dc_power; };
struct compact_item_2 { std::int16_t velocity; std::uint8_t width; std::int8_t snr; std::int16_t aux; };
struct full_item_2 { std::int16_t velocity; std::uint16_t width; std::int16_t snr; std::int16_t aux; };
void put_item(std::vector<std::uint8_t>& out, const compact_item& item);
void put_item(std::vector<std::uint8_t>& out, const full_item& item);
void put_item(std::vector<std::uint8_t>& out, const compact_item_2& item);
void put_item(std::vector<std::uint8_t>& out, const full_item_2& item);

// Seconds since 1970 of a UTC calendar time (for record time stamps).
std::int32_t utc_seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Paths below are UTF-8 text, as the converter takes them on every platform.

// Writes bytes to a file (creating directories as needed); false on failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A fresh scratch directory under the system's temporary directory, removed
// with its contents when the process ends (kept when KELVANE_KEEP_SCRATCH is
// set).
std::string make_scratch_dir(const std::string& label);

// Reads a whole file; empty when missing.
std::string read_file(const std::string& path);

}  // namespace fixture
