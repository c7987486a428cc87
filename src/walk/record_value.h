// One delivered record as every program sees it: its time, its beam and the
// beam's description, the site values in force, its kind, and views of the
// values the reader decoded for it. The walk fills it; writers only read it.
// The views point into the arrays of the walk's reader and stay valid until
// that walk moves to the next record (owned_record.h keeps a copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reader/record_views.h"

namespace kelvane {

// A record with 2048 or more spectral points is a RASS record, any other a
// wind record.
enum class record_kind { wind, rass };

inline constexpr std::int16_t rass_min_pts = 2048;

// The values of the header block in force, the same for every record of the
// block. Texts are cut at their terminator, at most 31 characters, as stored
// (not lower-cased).
struct site_values {
    std::string site_name;
    std::int16_t site_value_a = 0;
    std::int16_t site_value_b = 0;
    std::int16_t site_value_c = 0;
    std::string radar_name;
    std::int16_t radar_value = 0;
    std::int32_t radar_frequency = 0;  // hundredths of a MHz
};

struct record_value {
    // Time: the record's stamp and its broken-down UTC form.
    std::int32_t time_stamp = 0;  // seconds since 1970-01-01 00:00:00 UTC
    std::int16_t year = 0;        // years since 1900
    std::int16_t day_of_year = 0; // 1 to 366
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
    std::uint16_t month = 0;         // 1 to 12
    std::uint16_t day_of_month = 0;  // 1 to 31
    // 100-nanosecond ticks since 1601-01-01 00:00:00 UTC: what the repeat
    // test and the beam catalogue's spans compare.
    std::uint64_t record_ticks = 0;

    // The beam and its description from the header block in force.
    std::int16_t beam = 0;
    std::int16_t mode_index = 0;  // the beam's entry in the mode table
    std::string direction_name;   // at most 11 characters
    std::int16_t azimuth = 0;     // whole degrees
    // The elevation three ways: as stored (hundredths of a degree, or whole
    // degrees when the stored value is 90 or less), in degrees as the gate
    // heights are projected with, and in whole degrees truncated toward zero
    // from the stored value over 100, which the text files print and the
    // beam catalogue compares (90 marks a vertical beam).
    std::int16_t stored_elevation = 0;
    double elevation_deg = 0.0;
    std::int16_t elevation = 0;
    std::int32_t first_height_m = 0;
    std::int32_t height_spacing_m = 0;
    std::int16_t nhts = 0;
    std::int16_t nrx = 0;
    std::int16_t pts = 0;
    std::int16_t coherent_integrations = 0;
    std::int16_t mode_count = 0;
    std::int32_t pulse_period_ns = 0;
    std::int32_t mode_parameter = 0;

    record_kind kind = record_kind::wind;
    // True when this record's prefix switched in another header block since
    // the record delivered before it (always for the first record).
    bool header_changed = false;
    std::int16_t record_type = 0;
    std::int16_t record_flags = 0;
    std::int64_t record_offset = 0;  // byte offset of the record in the data file
    // Read back from the converter's text files instead of the data file:
    // the values are the printed columns.
    bool from_text = false;

    // The site values of the header block in force for the record: one
    // object for every record of the block, a new one after a header block
    // switch. Never null in a record the walk delivered.
    std::shared_ptr<const site_values> site;

    // Views of the values the reader decoded for the record, with the
    // velocity scale they were decoded with.
    qlm_record_arrays decoded;
};

}  // namespace kelvane
