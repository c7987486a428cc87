// Days for the walk's tests, built with the fixture builder: the site and its
// modes, header blocks, bare records, and records that fill every view a
// record value has.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builder.h"

namespace walk_days {

inline const std::int32_t t0 = fixture::utc_seconds(2003, 5, 3, 10, 0, 0);

inline fixture::mode_desc make_mode(std::int16_t nhts, std::int16_t pts, std::int32_t mode_parameter = 400) {
    fixture::mode_desc mode;
    mode.pulse_period_ns = 700;
    mode.mode_parameter = mode_parameter;
    mode.first_gate_delay_ns = 1000;
    mode.gate_spacing_ns = 700;
    mode.nhts = nhts;
    mode.coherent_integrations = 1;
    mode.mode_count = 1;
    mode.pts = pts;
    return mode;
}

// Beam 0 oblique at 66.50 degrees, beam 1 vertical, both on mode 0; beam 2
// uses mode 1 (a RASS mode of 2048 points).
inline fixture::site_desc make_site(std::int16_t nhts, std::int16_t pts) {
    fixture::site_desc site;
    site.site_name = "Kestrel Ridge";
    site.site_value_a = 41;
    site.site_value_b = -104;
    site.site_value_c = 1580;
    site.radar_name = "north radar";
    site.radar_value = 7;
    site.beam_count = 3;
    site.modes = {make_mode(nhts, pts), make_mode(nhts, 2048, 900)};
    site.beams = {{0, 0}, {1, 0}, {1, 1}};
    site.directions = {{"north", 0, 6650}, {"vertical", 0, 9000}};
    return site;
}

inline fixture::header_block_desc block_of(const fixture::site_desc& site, std::vector<std::int16_t> met = {}) {
    fixture::header_block_desc block;
    block.site = site;
    block.met_count = static_cast<std::int16_t>(met.size());
    block.met_instruments = std::move(met);
    return block;
}

inline fixture::record_desc bare(std::int16_t beam, std::int32_t time, std::int32_t header_offset = 0) {
    fixture::record_desc record;
    record.type_code = 1000;
    record.beam = beam;
    record.time = time;
    record.header_offset = header_offset;
    return record;
}

// A site whose mode 0 has 3 heights of 16 points and two spectral windows
// (points 1 to 8 and 9 to 12), so that a record can carry a second moment
// set and window slots of 12 values.
inline fixture::site_desc full_site() {
    fixture::site_desc site = make_site(3, 16);
    site.window1_start = 1;
    site.window1_points = 8;
    site.window2_start = 9;
    site.window2_points = 4;
    return site;
}

// A record of type 3216 with spectra and raw flags on a beam of full_site's
// mode 0: both moment sets in the full encoding with dc power, met_count met
// values, whole spectra and the raw block. Every value depends on seed, so
// no two records of a day hold the same.
inline fixture::record_desc full_record(std::int16_t beam, std::int32_t time, std::int32_t header_offset, int seed,
                                        int met_count) {
    constexpr int items = 3;
    constexpr int pts = 16;
    const auto s = static_cast<std::int16_t>(seed);
    fixture::record_desc record = bare(beam, time, header_offset);
    record.type_code = 3216;
    record.flags = 5;
    record.coherent_integrations = static_cast<std::int16_t>(1 + seed % 3);
    record.mode_count = 1;
    std::vector<std::uint8_t>& block = record.data_block;
    for (std::int16_t i = 0; i < items; ++i)
        fixture::put_item(block, fixture::full_item{static_cast<std::int16_t>(100 * (i + 1) + s),
                                                    static_cast<std::uint16_t>(40 + s),
                                                    static_cast<std::int16_t>(1200 - 10 * s),
                                                    static_cast<std::int16_t>(-3000 + 7 * s + i),
                                                    static_cast<std::int16_t>(1000 * i + s)});
    for (std::int16_t i = 0; i < items; ++i)
        fixture::put_item(block, fixture::full_item_2{static_cast<std::int16_t>(-50 * (i + 1) - s),
                                                      static_cast<std::uint16_t>(30 + s),
                                                      static_cast<std::int16_t>(800 + s),
                                                      static_cast<std::int16_t>(5 * i + s)});
    const auto f = static_cast<float>(seed);
    for (int k = 0; k < met_count; ++k) fixture::put_f32(block, 12.5f * static_cast<float>(k + 1) + f);
    for (int k = 0; k < items * pts; ++k) fixture::put_f32(block, 0.5f * static_cast<float>(k + 1) + f);
    for (int k = 0; k < items * 2 * pts; ++k) fixture::put_f32(block, -1.0f * static_cast<float>(k) - f);
    return record;
}

// Writes dir/d<name> and dir/h<name>; returns the data file's path.
inline std::string write_day(const std::string& dir, const std::string& name, const fixture::header_file& header,
                             const fixture::data_file& data) {
    const std::string path = dir + "/d" + name;
    fixture::write_file(path, data.bytes);
    fixture::write_file(dir + "/h" + name, header.bytes);
    return path;
}

}  // namespace walk_days
