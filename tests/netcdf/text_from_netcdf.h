// The converter's text files rebuilt from the NetCDF files alone: every
// dwell's record first line, mode line and height lines, with the columns
// recomputed from the NetCDF values as the text's formats define them. If
// the NetCDF files hold exactly the converter's records and values, the
// rebuilt text prints the same as the .raw and .rat files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/e2e_support.h"
#include "netcdf_reading.h"

namespace nc_text {

struct civil_time {
    int year = 0, day_of_year = 0, hour = 0, minute = 0, second = 0;
};

// Seconds since 1970 to a UTC calendar time (day of year from 1), by
// counting days, independent of the program's calendar code.
inline civil_time civil_of(long long seconds) {
    long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    long long rest = seconds - days * 86400;
    civil_time t;
    int year = 1970;
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    while (days < 0) days += leap(--year) ? 366 : 365;
    while (days >= (leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
    t.year = year;
    t.day_of_year = static_cast<int>(days) + 1;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// Seconds since 1970 of a UTC midnight, in 64 bits: a damaged stamp's day
// may begin before the lowest 32-bit time.
inline long long midnight_seconds(int year, int month, int day) {
    const long long y = month <= 2 ? year - 1 : year;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long year_of_era = y - era * 400;
    const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return (era * 146097 + day_of_era - 719468) * 86400;
}

struct netcdf_file {
    std::string name;
    bool rass = false;
    std::unique_ptr<nc_read::dataset> nc;
    long long day_start = 0;
    std::size_t nrange = 0;
    // mode_parameter is a 32-bit int: a float would round a damaged one.
    std::vector<double> time, pulse_period, mode_parameter;
    std::vector<float> azimuth, elevation, beam, pts, nci, mode_count, height;
    std::vector<float> vel, width, snr, noise, vel_2, width_2, snr_2, aux_2;
};

inline std::vector<std::unique_ptr<netcdf_file>> load_netcdf_files(const std::string& dir) {
    std::vector<std::unique_ptr<netcdf_file>> files;
    for (const std::string& name : e2e::list_dir(dir)) {
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".nc") != 0) continue;
        auto f = std::make_unique<netcdf_file>();
        f->name = name;
        f->rass = name.find("_rass_") != std::string::npos;
        f->nc = std::make_unique<nc_read::dataset>(dir + "/" + name);
        const nc_read::dataset& nc = *f->nc;
        int y = 0, m = 0, d = 0;
        std::sscanf(nc.text("time", "units").c_str(), "seconds since %d-%d-%dT00:00:00Z", &y, &m, &d);
        f->day_start = midnight_seconds(y, m, d);
        f->nrange = nc.dimension("range");
        f->time = nc.doubles("time");
        f->pulse_period = nc.doubles("pulse_period");
        f->azimuth = nc.floats("azimuth");
        f->elevation = nc.floats("elevation");
        // Files read from the text files keep a wind record's beam index instead.
        f->beam = nc.floats(nc.has_variable("beam_number") ? "beam_number" : "beam_index");
        f->pts = nc.floats("n_spectral_points");
        f->nci = nc.floats("n_coherent_integrations");
        f->mode_count = nc.floats("mode_count");
        f->mode_parameter = nc.doubles("mode_parameter");
        f->height = nc.floats("height");
        f->vel = nc.floats("VEL");
        f->width = nc.floats("WIDTH");
        f->snr = nc.floats("SNR");
        f->noise = nc.floats("NOISE");
        if (nc.has_variable("VEL_2")) {
            f->vel_2 = nc.floats("VEL_2");
            f->width_2 = nc.floats("WIDTH_2");
            f->snr_2 = nc.floats("SNR_2");
            f->aux_2 = nc.floats("AUX_2");
        }
        files.push_back(std::move(f));
    }
    return files;
}

// One line of the rebuilt text; a wind record's first line is compared
// without its three leading characters, where the beam index pass writes.
struct text_line {
    std::string text;
    bool skip_index = false;
};

struct dwell_ref {
    const netcdf_file* file;
    std::size_t index;
    long long time;
};

inline void add_block(std::vector<text_line>& out, const netcdf_file& f, std::size_t i, const civil_time& t, bool wind,
                      int beam_field, bool second) {
    const int elevation = static_cast<int>(f.elevation[i]);
    const int azimuth = static_cast<int>(f.azimuth[i]);
    const int year2 = t.year % 100;
    if (wind) {
        out.push_back(
            {e2e::wind_first_line(-1, elevation, azimuth, year2, t.day_of_year, t.hour, t.minute, t.second), true});
    } else {
        out.push_back(
            {e2e::rass_first_line(beam_field, elevation, azimuth, year2, t.day_of_year, t.hour, t.minute, t.second),
             false});
    }
    const std::size_t n = f.nrange;
    const float* h = &f.height[i * n];
    const int spacing = n > 1 ? static_cast<int>(h[1] - h[0]) : 0;
    const int pts = static_cast<int>(f.pts[i]);
    out.push_back(
        {e2e::mode_line(static_cast<std::int32_t>(std::llround(f.pulse_period[i] * 1e9)),
                        static_cast<std::int32_t>(f.mode_parameter[i]), static_cast<std::int32_t>(h[0]), spacing,
                        static_cast<int>(n), static_cast<int>(f.nci[i]), static_cast<int>(f.mode_count[i]), pts),
         false});
    for (std::size_t g = 0; g < n; ++g) {
        const std::size_t k = i * n + g;
        const double noise = f.noise[k];
        const double power_db = 10.0 * std::log10(static_cast<double>(pts) * noise);
        if (!second) {
            out.push_back(
                {e2e::height_line(f.vel[k], f.snr[k], f.snr[k] + power_db, f.width[k], 10.0 * std::log10(noise)),
                 false});
        } else {
            out.push_back(
                {e2e::height_line(f.vel_2[k], f.snr_2[k], f.snr_2[k] + power_db, f.width_2[k], f.aux_2[k]), false});
        }
    }
}

// The rebuilt .raw and .rat files by name, from every NetCDF file in dir.
inline std::map<std::string, std::vector<text_line>> rebuild_text_files(
    const std::vector<std::unique_ptr<netcdf_file>>& files) {
    std::vector<dwell_ref> dwells;
    for (const auto& f : files)
        for (std::size_t i = 0; i < f->time.size(); ++i)
            dwells.push_back({f.get(), i, f->day_start + std::llround(f->time[i])});
    std::stable_sort(dwells.begin(), dwells.end(),
                     [](const dwell_ref& a, const dwell_ref& b) { return a.time < b.time; });

    std::map<std::string, std::vector<text_line>> out;
    for (const dwell_ref& d : dwells) {
        const netcdf_file& f = *d.file;
        const civil_time t = civil_of(d.time);
        std::string site = f.nc->text("", "site_name");
        for (char& c : site)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const std::string name =
            e2e::format("%.3s%02d%03d", site.c_str(), t.year % 100, t.day_of_year) + (f.rass ? ".rat" : ".raw");
        std::vector<text_line>& lines = out[name];
        if (lines.empty()) {
            const long frequency = std::lround(f.nc->doubles("radar_frequency")[d.index] / 1e4);
            lines.push_back({e2e::file_header_line(site, f.nc->int_attribute("", "site_value_a"),
                                                   f.nc->int_attribute("", "site_value_b"),
                                                   f.nc->int_attribute("", "site_value_c"), frequency),
                             false});
        }
        const int beam = static_cast<int>(f.beam[d.index]);
        add_block(lines, f, d.index, t, !f.rass, beam, false);
        if (f.rass) add_block(lines, f, d.index, t, false, beam + 1, true);
    }
    return out;
}

// Lines of a text file on disk (CR LF line ends).
inline std::vector<std::string> disk_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at) + "\n");
        at = end + 2;
    }
    return lines;
}

}  // namespace nc_text
