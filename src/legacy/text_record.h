// What the text files hold, as read: the file header line, and each record
// with its blocks (one for a wind record, two for a RASS record), every
// field as printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// The wind file (.raw) or the RASS file (.rat).
enum class text_kind { wind, rass };

// " site name  a  b  c  frequency": the site name as printed (lower-cased
// by the converter), the three site values and the radar frequency in
// hundredths of a MHz.
struct text_file_header {
    std::string site_name;
    std::int32_t site_value_a = 0;
    std::int32_t site_value_b = 0;
    std::int32_t site_value_c = 0;
    std::int32_t radar_frequency = 0;
};

// One block: its first line, its mode line and its height lines' columns.
struct text_block {
    // The first field: a wind record's beam index (-1 while its three
    // characters are blank), or a RASS block's beam number (beam + 1 in block 2).
    std::int32_t beam_field = -1;
    std::int32_t elevation = 0;  // whole degrees
    std::int32_t azimuth = 0;
    std::int32_t year = 0;  // two digits
    std::int32_t day_of_year = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;

    std::int32_t pulse_period_us = 0;
    std::int32_t mode_parameter = 0;
    std::int32_t first_height_m = 0;
    std::int32_t height_spacing_m = 0;
    std::int32_t nhts = 0;
    std::int32_t coherent_integrations = 0;
    std::int32_t mode_count = 0;
    std::int32_t pts = 0;

    // Columns 1 to 5 of each height line.
    std::vector<double> velocity, snr, power_db, width, column5;
};

struct text_record {
    text_kind kind = text_kind::wind;
    text_block block1;
    text_block block2;  // RASS records only
    std::int64_t first_line = 0;  // line number of its first line
    std::size_t offset = 0;       // byte range of its whole text in the file
    std::size_t end = 0;
};

}  // namespace kelvane
