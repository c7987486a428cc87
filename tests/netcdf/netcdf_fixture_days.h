// The profiler days the NetCDF tests run on: the sample day, and a small
// spectra day that carries what the sample day does not (met values, dc
// power, a second moment set in wind records, spectra in two windows, a
// repeated time, a beam without a description and a change of day).
#pragma once

#include <string>
#include <vector>

#include "../e2e/e2e_support.h"

namespace nc_days {

inline const std::vector<std::int16_t> feature_met_codes = {101, 202};
inline constexpr int feature_pts = 16;

inline fixture::site_desc feature_site() {
    fixture::site_desc site;
    site.site_name = "Test Site #1";
    site.site_value_a = 12;
    site.site_value_b = -34;
    site.site_value_c = 560;
    site.radar_frequency = 44900;
    fixture::mode_desc m0 = e2e::low_wind_mode(6);
    m0.pts = feature_pts;
    m0.coherent_integrations = 40;
    fixture::mode_desc m1 = m0;
    m1.nhts = 4;
    m1.pulse_period_ns = 60000;
    m1.mode_parameter = 700;
    m1.gate_spacing_ns = 700;
    site.modes = {m0, m1};
    site.directions = {{"north", 0, 7500}, {"vertical", 0, 9000}, {"east", 90, 7500}};
    site.beams = {{0, 0}, {1, 0}, {2, 1}};
    site.beam_count = 3;
    site.window1_start = 3;
    site.window1_points = 5;
    site.window2_start = 10;
    site.window2_points = 4;
    return site;
}

// The value stored at spectral point p (from 1) of item i of record k.
inline float feature_spectrum_value(int k, int i, int p) { return static_cast<float>(k * 1000 + i * 100 + p); }
inline float feature_met_value(int k, int m) { return static_cast<float>(k) + 0.25f * static_cast<float>(m + 1); }

struct feature_record {
    std::int16_t type_code;
    std::int16_t beam;
    std::int32_t time;
};

inline std::vector<feature_record> feature_records() {
    const auto t45 = [](int h, int m, int s) { return fixture::utc_seconds(2003, 2, 14, h, m, s); };
    const auto t46 = [](int h, int m, int s) { return fixture::utc_seconds(2003, 2, 15, h, m, s); };
    return {
        {3116, 0, t45(23, 50, 0)},  {3216, 1, t45(23, 50, 30)},  // dc power
        {3116, 2, t45(23, 50, 30)},                              // the same time as the record before: dropped
        {3116, 5, t45(23, 51, 0)},                               // beam 5 has no description: passed over
        {3116, 2, t45(23, 51, 30)}, {3116, 0, t45(23, 59, 30)}, {3216, 1, t46(0, 0, 0)},
        {3116, 2, t46(0, 0, 30)},   {3116, 0, t46(0, 1, 0)},
    };
}

// Writes dir/d03045a.spc and dir/h03045a.spc, of the feature records or others.
inline void write_feature_day(const std::string& dir, const std::vector<feature_record>& records = feature_records()) {
    const fixture::site_desc site = feature_site();
    fixture::header_file header;
    fixture::header_block_desc block = e2e::block_of(site);
    block.met_count = static_cast<std::int16_t>(feature_met_codes.size());
    block.met_instruments = feature_met_codes;
    const std::int32_t offset = header.add_block(block);

    fixture::data_file data(1);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const feature_record& r = records[k];
        fixture::record_desc rec;
        rec.type_code = r.type_code;
        rec.flags = 1;  // spectra
        rec.header_offset = offset;
        rec.time = r.time;
        rec.beam = r.beam;
        const bool described = r.beam < site.beam_count;
        const fixture::mode_desc& mode = site.modes[described ? site.beams[r.beam].mode : 0];
        rec.coherent_integrations = mode.coherent_integrations;
        rec.mode_count = mode.mode_count;
        const int nhts = described ? mode.nhts : 0;
        const int ki = static_cast<int>(k);
        for (int g = 0; g < nhts; ++g) {
            fixture::full_item item{static_cast<std::int16_t>((ki * 7 + g * 13) % 2000 - 1000),
                                    static_cast<std::uint16_t>(100 + g * 10 + ki),
                                    static_cast<std::int16_t>(-500 + 137 * g + ki * 11),
                                    static_cast<std::int16_t>(3000 + 50 * g - ki), std::nullopt};
            if (r.type_code == 3216) item.dc_power = static_cast<std::int16_t>(2000 + g);
            fixture::put_item(rec.data_block, item);
        }
        for (int g = 0; g < nhts; ++g)
            fixture::put_item(
                rec.data_block,
                fixture::full_item_2{static_cast<std::int16_t>(3000 + g), static_cast<std::uint16_t>(50 + g),
                                     static_cast<std::int16_t>(700 - 11 * g), static_cast<std::int16_t>(-40 + ki)});
        for (std::size_t m = 0; m < feature_met_codes.size(); ++m)
            fixture::put_f32(rec.data_block, feature_met_value(ki, static_cast<int>(m)));
        for (int i = 0; i < nhts; ++i)
            for (int p = 1; p <= feature_pts; ++p) fixture::put_f32(rec.data_block, feature_spectrum_value(ki, i, p));
        data.add_record(rec);
    }
    e2e::write_day(dir, "d03045a.spc", header, data);
}

}  // namespace nc_days
