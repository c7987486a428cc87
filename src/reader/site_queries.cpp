// The queries over the site configuration block a reader holds.
#include "reader/site_queries.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "reader/internal/reader_state.h"

namespace kelvane {

namespace {

// pi cut to six decimals, over 180: the profiler's own degree factor.
constexpr double degrees_to_radians = 0.01745328888888889;
// Height per nanosecond of delay on a vertical beam: 1000 ns gives 150 m.
constexpr double metres_per_ns = 0.15;

// The span's type supplies N, which must be at least 1 or N - 1 would wrap. Longer text is cut to
// N - 1 bytes, and bytes after the terminator keep their old content.
template <std::size_t N>
void copy_text(std::span<char, N> destination, const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(destination.data(), text.data(), n);
    destination[n] = '\0';
}

// Adding 0.5 and truncating toward zero rounds half up at or above zero and
// moves negative values toward zero. Results beyond 32 bits saturate.
std::int32_t to_metres(double product) {
    // For example 149.5 becomes 150, while -2.7 becomes -2.2 and then -2.
    const double value = product + 0.5;
    // The bounds lie one beyond the integer limits because truncation still brings such values
    // into range; casting anything further out is undefined. The negated test also catches NaN,
    // which ends as the minimum.
    if (!(value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0))
        return std::numeric_limits<std::int32_t>::min();
    if (!(value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void get_qlm_site_name(const qlm_reader& reader, std::span<char, 32> site_name) {
    copy_text(site_name, site_text(reader.site_config, site_offset::site_name, 32));
}

void get_qlm_site_info(const qlm_reader& reader, std::int16_t& site_value_a, std::int16_t& site_value_b) {
    const site_config_bytes& block = reader.site_config;
    site_value_a = site_i16(block, site_offset::site_value_a);
    site_value_b = site_i16(block, site_offset::site_value_b);
}

std::int16_t get_qlm_site_value(const qlm_reader& reader) {
    return site_i16(reader.site_config, site_offset::site_value_c);
}

std::int16_t get_qlm_radar_info(const qlm_reader& reader, std::int16_t radar_index, std::span<char, 32> radar_name,
                                std::int16_t& radar_value, std::int32_t& radar_frequency) {
    const site_config_bytes& block = reader.site_config;
    // A stored count of zero or less refuses index 0 as well.
    const int radar_count = site_i16(block, site_offset::radar_count);
    // The block has room for radar record 0 only.
    if (radar_index < 0 || radar_index > radar_count - 1 || radar_index > 0) return 0;
    copy_text(radar_name, site_text(block, site_offset::radar_record + radar_offset::radar_name, 32));
    radar_value = radar_i16(block, radar_offset::radar_value);
    radar_frequency = radar_i32(block, radar_offset::radar_frequency);
    return 1;
}

// Follows the beam number to its beam entry, then that entry's two indices to a direction and a
// mode, and combines these into the result.
std::int16_t get_qlm_beam_info(const qlm_reader& reader, std::int16_t beam_number, qlm_beam_info& info) {
    const site_config_bytes& block = reader.site_config;
    const int radar_count = site_i16(block, site_offset::radar_count);
    const int beam_count = radar_i16(block, radar_offset::beam_count);
    if (beam_number < 0 || reader.selected_radar < 0 || reader.selected_radar > radar_count - 1 ||
        reader.selected_radar > 0 || beam_number > beam_count - 1)
        return 0;

    // A beam beyond the table, or one whose direction or mode lies outside
    // theirs, has no description.
    beam_entry_fields beam;
    // The entries are read into locals, so a failure at any of the three leaves the caller's info
    // untouched.
    direction_entry direction;
    mode_entry mode;
    if (!read_beam_entry(block, beam_number, beam) || !read_direction_entry(block, beam.direction, direction) ||
        !read_mode_entry(block, beam.mode, mode))
        return 0;

    info.azimuth = direction.azimuth;
    // Kept as stored: 7500 stays 7500 here while elevation_deg gets 75.
    info.elevation = direction.elevation;
    // A stored 75 means 75 degrees and 7500 also gives 75, but 91 gives 0.91.
    const double e = direction.elevation <= 90 ? static_cast<double>(direction.elevation)
                                               : direction.elevation * 0.01;
    info.elevation_deg = e;
    copy_text(std::span<char, 12>(info.direction_name), direction.direction_name);
    info.pulse_period_ns = mode.pulse_period_ns;
    info.mode_parameter = mode.mode_parameter;

    // The sine turns distance along the beam into height. At zero or negative elevation the factor
    // is 1, so the distance is reported unprojected.
    const double s = direction.elevation <= 0 ? 1.0 : std::sin(e * degrees_to_radians);
    // Widened to 64 bits first, since subtracting the correction could overflow 32.
    const std::int64_t delay_ns = static_cast<std::int64_t>(mode.first_gate_delay_ns) - mode.delay_correction_ns;
    // With a delay of 10000 ns, a correction of 1000 ns and an elevation of 30, this is 9000 * 0.5
    // * 0.15, or 675 m.
    info.first_height_m = to_metres((static_cast<double>(delay_ns) * s) * metres_per_ns);
    // The delay correction plays no part in the spacing: 400 ns on a vertical beam gives 60 m.
    info.height_spacing_m = to_metres((static_cast<double>(mode.gate_spacing_ns) * s) * metres_per_ns);
    info.nhts = mode.nhts;
    info.coherent_integrations = mode.coherent_integrations;
    info.mode_count = mode.mode_count;
    info.pts = mode.pts;
    return 1;
}

}  // namespace kelvane
