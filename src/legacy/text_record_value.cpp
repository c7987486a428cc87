/*
 * Converts a parsed text record into the owned record form that the binary data also uses. The
 * header's site values are built once and shared by pointer, while each record gets its own float
 * columns. Scalar fields come from block 1 alone; a RASS record adds the columns of block 2 as a
 * second set. The caller supplies the mode number, since the text holds none.
 */
#include "legacy/text_record_value.h"

#include <cmath>
#include <limits>

#include "platform/calendar.h"
#include "walk/month_day.h"

namespace kelvane {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_since_1970(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. For 1970-01-01, y is 1969, era 4, year_of_era 369, day_of_year 306 and
    // day_of_era 135080; 4 * 146097 + 135080 - 719468 gives 0.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // Division truncates toward zero; taking off 399 first rounds negative years down, so
    // year_of_era stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

std::vector<float> floats_of(const std::vector<double>& values) {
    std::vector<float> out(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) out[k] = static_cast<float>(values[k]);
    return out;
}

// 10^(dB / 10), as the binary data's linear values.
std::vector<float> linear_of(const std::vector<double>& decibels) {
    std::vector<float> out(decibels.size());
    // 30 dB becomes 1000 and -10 dB 0.1; NaN stays NaN, and minus infinity becomes 0.
    for (std::size_t k = 0; k < decibels.size(); ++k) out[k] = static_cast<float>(std::pow(10.0, decibels[k] / 10.0));
    return out;
}

}  // namespace

// The pivot is 70: 70 to 99 give 1970 to 1999, 0 to 69 give 2000 to 2069.
int full_year_of(std::int32_t two_digit_year) { return two_digit_year >= 70 ? 1900 + two_digit_year : 2000 + two_digit_year; }

std::shared_ptr<const site_values> text_site_values(const text_file_header& header) {
    auto site = std::make_shared<site_values>();
    site->site_name = header.site_name;
    site->site_value_a = static_cast<std::int16_t>(header.site_value_a);
    site->site_value_b = static_cast<std::int16_t>(header.site_value_b);
    site->site_value_c = static_cast<std::int16_t>(header.site_value_c);
    site->radar_frequency = header.radar_frequency;
    return site;
}

owned_record text_owned_record(const text_record& record, const std::shared_ptr<const site_values>& site,
                               int mode_number) {
    const text_block& b = record.block1;
    owned_record owned;
    record_value& r = owned.fields;
    const int year = full_year_of(b.year);
    // Day 1 is January 1 itself, hence the - 1; the 64-bit day count makes the whole sum 64-bit.
    const std::int64_t seconds =
        (days_since_1970(year, 1, 1) + b.day_of_year - 1) * 86400 + b.hour * 3600 + b.minute * 60 + b.second;
    r.time_stamp = static_cast<std::int32_t>(seconds);
    // Counted from 1900, so 2005 is stored as 105; the month and day lookup below reads this field
    // and must follow it.
    r.year = static_cast<std::int16_t>(year - 1900);
    r.day_of_year = static_cast<std::int16_t>(b.day_of_year);
    r.hour = static_cast<std::int16_t>(b.hour);
    r.minute = static_cast<std::int16_t>(b.minute);
    r.second = static_cast<std::int16_t>(b.second);
    const month_day date = day_of_year_to_month_day(r.year, r.day_of_year);
    r.month = date.month;
    r.day_of_month = date.day_of_month;
    r.record_ticks = calendar_to_ticks({year, 1, b.day_of_year, b.hour, b.minute, b.second, 0});

    r.beam = static_cast<std::int16_t>(b.beam_field);
    r.mode_index = static_cast<std::int16_t>(mode_number);
    r.azimuth = static_cast<std::int16_t>(b.azimuth);
    r.elevation = static_cast<std::int16_t>(b.elevation);
    // Hundredths of a degree: 45 is stored as 4500.
    r.stored_elevation = static_cast<std::int16_t>(std::int64_t{b.elevation} * 100);
    r.elevation_deg = static_cast<double>(b.elevation);
    r.first_height_m = b.first_height_m;
    r.height_spacing_m = b.height_spacing_m;
    r.nhts = static_cast<std::int16_t>(b.nhts);
    r.pts = static_cast<std::int16_t>(b.pts);
    r.coherent_integrations = static_cast<std::int16_t>(b.coherent_integrations);
    r.mode_count = static_cast<std::int16_t>(b.mode_count);
    r.pulse_period_ns = static_cast<std::int32_t>(static_cast<std::int64_t>(b.pulse_period_us) * 1000);
    r.mode_parameter = b.mode_parameter;
    r.kind = record.kind == text_kind::rass ? record_kind::rass : record_kind::wind;
    r.from_text = true;
    r.record_offset = static_cast<std::int64_t>(record.offset);
    r.site = site;
    // The text gives no velocity scale, and NaN carries through any arithmetic that uses it.
    r.decoded.velocity_scale = std::numeric_limits<float>::quiet_NaN();

    owned.velocity = floats_of(b.velocity);
    owned.snr = floats_of(b.snr);
    owned.width = floats_of(b.width);
    // Column 5 is decibels here, but block 2's column 5 is copied unconverted into aux_2.
    owned.noise = linear_of(b.column5);
    owned.power = linear_of(b.power_db);
    if (record.kind == text_kind::rass) {
        const text_block& s = record.block2;
        // Block 2's own first line and mode line are not carried over; the parser has already
        // matched its time, beam number and height count to block 1.
        r.decoded.second_set_present = true;
        owned.velocity_2 = floats_of(s.velocity);
        owned.snr_2 = floats_of(s.snr);
        owned.width_2 = floats_of(s.width);
        owned.power_2 = linear_of(s.power_db);
        owned.aux_2 = floats_of(s.column5);
    }
    return owned;
}

}  // namespace kelvane
