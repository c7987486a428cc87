// The read-only queries over the site configuration block a reader holds.
#pragma once

#include <cstdint>
#include <span>

namespace kelvane {

struct qlm_reader;

// Copies the site name with its terminator into a buffer of at least 32 bytes.
void get_qlm_site_name(const qlm_reader& reader, std::span<char, 32> site_name);
void get_qlm_site_info(const qlm_reader& reader, std::int16_t& site_value_a, std::int16_t& site_value_b);
std::int16_t get_qlm_site_value(const qlm_reader& reader);

// 1 with the outputs for radar index 0, else 0 with nothing written.
std::int16_t get_qlm_radar_info(const qlm_reader& reader, std::int16_t radar_index, std::span<char, 32> radar_name,
                                std::int16_t& radar_value, std::int32_t& radar_frequency);

struct qlm_beam_info {
    std::int16_t azimuth = 0;
    std::int16_t elevation = 0;
    // The elevation in degrees that the heights are projected with: the
    // stored value itself when it is 90 or less, else its hundredths.
    double elevation_deg = 0.0;
    char direction_name[12] = {};
    std::int32_t pulse_period_ns = 0;
    std::int32_t mode_parameter = 0;
    std::int32_t first_height_m = 0;
    std::int32_t height_spacing_m = 0;
    std::int16_t nhts = 0;
    std::int16_t coherent_integrations = 0;
    std::int16_t mode_count = 0;
    std::int16_t pts = 0;
};

// 1 with the beam's description, or 0 with nothing written when the beam
// number, the selected radar or the beam's table entries are out of range.
std::int16_t get_qlm_beam_info(const qlm_reader& reader, std::int16_t beam_number, qlm_beam_info& info);

}  // namespace kelvane
