/*
 * Decodes numbers and text held at fixed offsets in a block of bytes, and writes a few 16-bit
 * values back in place. Numbers go through the little-endian helpers; the radar functions add the
 * start of the radar record, so their callers pass offsets relative to it. The table readers check
 * the index, work out where the entry starts and copy its fields into a plain struct. Nothing is
 * cached, so a read after a write sees the new value.
 */
#include "reader/internal/site_config.h"

#include "platform/little_endian.h"

namespace kelvane {

std::int16_t site_i16(const site_config_bytes& block, std::size_t offset) {
    return read_i16_le(block, offset);
}

std::int32_t site_i32(const site_config_bytes& block, std::size_t offset) {
    return read_i32_le(block, offset);
}

void set_site_i16(site_config_bytes& block, std::size_t offset, std::int16_t value) {
    write_i16_le(block, offset, value);
}

// Copying ends at the first zero byte, the field's limit or the block's end, whichever comes
// first. An offset at or past the end gives an empty string.
std::string site_text(const site_config_bytes& block, std::size_t offset, std::size_t field_size) {
    std::string text;
    if (offset >= block.size()) return text;
    std::size_t end = offset + field_size;
    // A field that straddles the end of the block is read only up to the block's last byte.
    if (end > block.size()) end = block.size();
    // A field without a terminator is cut one short of its size, so the copy
    // and its terminator still fit a buffer of the field's size.
    for (std::size_t k = offset; k < end && k + 1 < offset + field_size && block[k] != 0; ++k)
        text.push_back(static_cast<char>(block[k]));
    return text;
}

std::int16_t radar_i16(const site_config_bytes& block, std::size_t radar_field_offset) {
    return read_i16_le(block, site_offset::radar_record + radar_field_offset);
}

std::int32_t radar_i32(const site_config_bytes& block, std::size_t radar_field_offset) {
    return read_i32_le(block, site_offset::radar_record + radar_field_offset);
}

void set_radar_i16(site_config_bytes& block, std::size_t radar_field_offset, std::int16_t value) {
    write_i16_le(block, site_offset::radar_record + radar_field_offset, value);
}

namespace {

// Does no range check: a negative mode would become a huge offset in the cast, so callers must
// test the index first.
std::size_t mode_base(int mode) {
    return site_offset::radar_record + radar_offset::modes + mode_entry_size * static_cast<std::size_t>(mode);
}

}  // namespace

bool read_mode_entry(const site_config_bytes& block, int mode, mode_entry& out) {
    // Cleared before the index test, so a refused mode leaves default values and not those of an
    // earlier read.
    out = mode_entry{};
    if (mode < 0 || mode >= mode_table_size) return false;
    const std::size_t base = mode_base(mode);
    out.pulse_period_ns = read_i32_le(block, base + mode_offset::pulse_period_ns);
    out.mode_parameter = read_i32_le(block, base + mode_offset::mode_parameter);
    out.first_gate_delay_ns = read_i32_le(block, base + mode_offset::first_gate_delay_ns);
    out.gate_spacing_ns = read_i32_le(block, base + mode_offset::gate_spacing_ns);
    out.nhts = read_i16_le(block, base + mode_offset::nhts);
    out.coherent_integrations = read_i16_le(block, base + mode_offset::coherent_integrations);
    out.mode_count = read_i16_le(block, base + mode_offset::mode_count);
    out.pts = read_i16_le(block, base + mode_offset::pts);
    out.delay_correction_ns = read_i16_le(block, base + mode_offset::delay_correction_ns);
    return true;
}

// The direction and mode read here are themselves table indices, returned unchecked; the readers
// of those two tables do the checking.
bool read_beam_entry(const site_config_bytes& block, int beam, beam_entry_fields& out) {
    out = beam_entry_fields{};
    if (beam < 0 || beam >= beam_table_size) return false;
    const std::size_t base = site_offset::radar_record + radar_offset::beams +
                             beam_entry_size * static_cast<std::size_t>(beam);
    out.direction = read_i16_le(block, base + beam_offset::direction);
    out.mode = read_i16_le(block, base + beam_offset::mode);
    return true;
}

bool read_direction_entry(const site_config_bytes& block, int direction, direction_entry& out) {
    out = direction_entry{};
    if (direction < 0 || direction >= direction_table_size) return false;
    const std::size_t base = site_offset::radar_record + radar_offset::directions +
                             direction_entry_size * static_cast<std::size_t>(direction);
    // The field is 12 bytes wide, so a name has at most 11 characters.
    out.direction_name = site_text(block, base + direction_offset::direction_name, 12);
    out.azimuth = read_i16_le(block, base + direction_offset::azimuth);
    out.elevation = read_i16_le(block, base + direction_offset::elevation);
    return true;
}

// An index outside the table is ignored without any sign to the caller. The entry's other fields
// keep their bytes.
void set_mode_words(site_config_bytes& block, int mode, std::int16_t coherent_integrations, std::int16_t mode_count) {
    if (mode < 0 || mode >= mode_table_size) return;
    const std::size_t base = mode_base(mode);
    write_i16_le(block, base + mode_offset::coherent_integrations, coherent_integrations);
    write_i16_le(block, base + mode_offset::mode_count, mode_count);
}

}  // namespace kelvane
