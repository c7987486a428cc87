// Every field of a record value, its site values and every value of its
// views as one text, so that two records compare whole and a difference
// shows by name. Floats are written in hexadecimal: equal texts mean equal
// bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "walk/record_value.h"

namespace walk_days {

// The exact value survives as text, where a decimal form of fixed length could show two
// neighbouring floats alike. A float argument widens to double without loss. The longest finite
// double takes about 24 characters in this form, so 64 leave room for the terminator.
inline std::string float_text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// T is deduced from the argument, so a caller must pass a std::span of const elements; a vector
// would not match.
template <typename T>
std::string values_text(const char* name, std::span<const T> values) {
    // The count comes first, so an empty view still leaves a line, such as "snr[0]", and views of
    // different length differ there already.
    std::string text = std::string(name) + "[" + std::to_string(values.size()) + "]";
    for (const T v : values) text += " " + float_text(static_cast<double>(v));
    return text + "\n";
}

// Reads through the record's views and site pointer, so call it while what they refer to is alive.
// The returned string owns its characters and can be compared after the walk has moved on. A field
// added to the record must be added here too, or comparisons will miss it.
inline std::string record_text(const kelvane::record_value& r) {
    std::string text;
    // Takes whole numbers only: a bool shows as 0 or 1, and a fraction would be dropped, which is
    // why elevation_deg and velocity_scale go through float_text.
    const auto field = [&text](const char* name, long long value) {
        text += std::string(name) + " " + std::to_string(value) + "\n";
    };
    field("time_stamp", r.time_stamp);
    field("year", r.year);
    field("day_of_year", r.day_of_year);
    field("hour", r.hour);
    field("minute", r.minute);
    field("second", r.second);
    field("month", r.month);
    field("day_of_month", r.day_of_month);
    field("record_ticks", static_cast<long long>(r.record_ticks));
    field("beam", r.beam);
    field("mode_index", r.mode_index);
    text += "direction_name " + r.direction_name + "\n";
    field("azimuth", r.azimuth);
    field("stored_elevation", r.stored_elevation);
    text += "elevation_deg " + float_text(r.elevation_deg) + "\n";
    field("elevation", r.elevation);
    field("first_height_m", r.first_height_m);
    field("height_spacing_m", r.height_spacing_m);
    field("nhts", r.nhts);
    field("nrx", r.nrx);
    field("pts", r.pts);
    field("coherent_integrations", r.coherent_integrations);
    field("mode_count", r.mode_count);
    field("pulse_period_ns", r.pulse_period_ns);
    field("mode_parameter", r.mode_parameter);
    field("kind", static_cast<int>(r.kind));
    field("header_changed", r.header_changed);
    field("record_type", r.record_type);
    field("record_flags", r.record_flags);
    field("record_offset", r.record_offset);
    // The site's values are written, not its address, so separate objects with equal values give
    // equal text. A null site gets a line of its own.
    if (r.site) {
        text += "site_name " + r.site->site_name + "\n";
        field("site_value_a", r.site->site_value_a);
        field("site_value_b", r.site->site_value_b);
        field("site_value_c", r.site->site_value_c);
        text += "radar_name " + r.site->radar_name + "\n";
        field("radar_value", r.site->radar_value);
        field("radar_frequency", r.site->radar_frequency);
    } else {
        text += "no site values\n";
    }
    const kelvane::qlm_record_arrays& d = r.decoded;
    text += values_text("velocity", d.velocity);
    text += values_text("width", d.width);
    text += values_text("snr", d.snr);
    text += values_text("noise", d.noise);
    text += values_text("power", d.power);
    text += values_text("velocity_2", d.velocity_2);
    text += values_text("width_2", d.width_2);
    text += values_text("snr_2", d.snr_2);
    text += values_text("power_2", d.power_2);
    text += values_text("aux_2", d.aux_2);
    text += values_text("met_values", d.met_values);
    text += values_text("met_instruments", d.met_instruments);
    text += values_text("dc_power", d.dc_power);
    text += values_text("spectra", d.spectra);
    text += values_text("raw", d.raw);
    field("window1_start", d.window1_start);
    field("window1_points", d.window1_points);
    field("window2_start", d.window2_start);
    field("window2_points", d.window2_points);
    field("second_set_present", d.second_set_present);
    text += "velocity_scale " + float_text(d.velocity_scale) + "\n";
    return text;
}

}  // namespace walk_days
