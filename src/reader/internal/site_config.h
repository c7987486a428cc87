// The 560-byte site configuration block, kept as the bytes it was read as:
// the in-memory form and the file form are the same. Fields are read and
// written at their offsets through the little-endian layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

inline constexpr std::size_t site_config_size = 560;
using site_config_bytes = std::array<std::uint8_t, site_config_size>;

// Offsets within the block.
namespace site_offset {
inline constexpr std::size_t site_name = 0;        // char[32]
inline constexpr std::size_t site_value_a = 32;
inline constexpr std::size_t site_value_b = 34;
inline constexpr std::size_t site_value_c = 38;
inline constexpr std::size_t radar_count = 40;
inline constexpr std::size_t radar_record = 42;    // the one radar record, 518 bytes
}  // namespace site_offset

inline constexpr std::size_t radar_record_size = 518;

// Offsets within the radar record.
namespace radar_offset {
inline constexpr std::size_t radar_name = 0;       // char[32]
inline constexpr std::size_t radar_value = 32;
inline constexpr std::size_t radar_frequency = 34; // i32, hundredths of a MHz
inline constexpr std::size_t beam_count = 48;
inline constexpr std::size_t modes = 52;           // 4 x 32 bytes
inline constexpr std::size_t beams = 180;          // 13 x 6 bytes
inline constexpr std::size_t directions = 260;     // 10 x 18 bytes
inline constexpr std::size_t window1_start = 446;
inline constexpr std::size_t window1_points = 448;
inline constexpr std::size_t window2_start = 450;
inline constexpr std::size_t window2_points = 452;
inline constexpr std::size_t nrx = 470;
}  // namespace radar_offset

inline constexpr int mode_table_size = 4;
inline constexpr int beam_table_size = 13;
inline constexpr int direction_table_size = 10;
inline constexpr std::size_t mode_entry_size = 32;
inline constexpr std::size_t beam_entry_size = 6;
inline constexpr std::size_t direction_entry_size = 18;

// Offsets within a mode entry.
namespace mode_offset {
inline constexpr std::size_t pulse_period_ns = 0;
inline constexpr std::size_t mode_parameter = 4;
inline constexpr std::size_t first_gate_delay_ns = 8;
inline constexpr std::size_t gate_spacing_ns = 12;
inline constexpr std::size_t nhts = 16;
inline constexpr std::size_t coherent_integrations = 18;
inline constexpr std::size_t mode_count = 20;
inline constexpr std::size_t pts = 22;
inline constexpr std::size_t delay_correction_ns = 24;
}  // namespace mode_offset

// Offsets within a beam entry and a direction entry.
namespace beam_offset {
inline constexpr std::size_t direction = 0;
inline constexpr std::size_t mode = 2;
}  // namespace beam_offset
namespace direction_offset {
inline constexpr std::size_t direction_name = 0;   // char[12]
inline constexpr std::size_t azimuth = 12;
inline constexpr std::size_t elevation = 14;
}  // namespace direction_offset

struct mode_entry {
    std::int32_t pulse_period_ns = 0;
    std::int32_t mode_parameter = 0;
    std::int32_t first_gate_delay_ns = 0;
    std::int32_t gate_spacing_ns = 0;
    std::int16_t nhts = 0;
    std::int16_t coherent_integrations = 0;
    std::int16_t mode_count = 0;
    std::int16_t pts = 0;
    std::int16_t delay_correction_ns = 0;
};

struct beam_entry_fields {
    std::int16_t direction = 0;
    std::int16_t mode = 0;
};

struct direction_entry {
    std::string direction_name;  // at most 11 characters
    std::int16_t azimuth = 0;
    std::int16_t elevation = 0;
};

std::int16_t site_i16(const site_config_bytes& block, std::size_t offset);
std::int32_t site_i32(const site_config_bytes& block, std::size_t offset);
void set_site_i16(site_config_bytes& block, std::size_t offset, std::int16_t value);

// A text field copied up to its terminator, or up to the field's end when the
// field holds none (the copy is then cut at the field's size less one, so it
// fits any caller buffer of the field's size with a terminator).
std::string site_text(const site_config_bytes& block, std::size_t offset, std::size_t field_size);

// Radar record fields (the block holds radar record 0 only).
std::int16_t radar_i16(const site_config_bytes& block, std::size_t radar_field_offset);
std::int32_t radar_i32(const site_config_bytes& block, std::size_t radar_field_offset);
void set_radar_i16(site_config_bytes& block, std::size_t radar_field_offset, std::int16_t value);

// Table entries. Indices outside the tables give a zero entry and false.
bool read_mode_entry(const site_config_bytes& block, int mode, mode_entry& out);
bool read_beam_entry(const site_config_bytes& block, int beam, beam_entry_fields& out);
bool read_direction_entry(const site_config_bytes& block, int direction, direction_entry& out);

// The mode words that a record prefix can carry replace the mode's values.
void set_mode_words(site_config_bytes& block, int mode, std::int16_t coherent_integrations, std::int16_t mode_count);

}  // namespace kelvane
