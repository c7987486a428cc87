// What the quick-look tests share: a small profiler day whose SNR is a known
// ramp, exported with kelvane-netcdf; runs of kelvane-quicklook; the
// pictures of a page taken out of its HTML and decoded; and a winds file
// written through the netCDF library in the winds layout.
#pragma once

#include <netcdf.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../e2e/e2e_support.h"
#include "../netcdf/netcdf_runs.h"

namespace ql_test {

// The ramp day's beams and times: beam 0 (north, 66.5 degrees) at 00:00,
// 00:05, 00:10 and 00:15, then after a gap at 01:00 and 01:05; beam 4
// (vertical) at 00:02:30 and 00:07:30. Six gates.
inline constexpr int ramp_gates = 6;
struct ramp_dwell {
    std::int16_t beam;
    int hour, minute, second;
};
inline const std::vector<ramp_dwell> ramp_dwells = {
    {0, 0, 0, 0}, {4, 0, 2, 30}, {0, 0, 5, 0}, {4, 0, 7, 30}, {0, 0, 10, 0}, {0, 0, 15, 0}, {0, 1, 0, 0}, {0, 1, 5, 0},
};

// The SNR of the ramp in dB: 3 per gate up, 1 per dwell of the beam on.
inline int ramp_snr(int beam_dwell, int gate) { return 3 * gate + beam_dwell; }

// Writes the ramp day's data and header files into dir.
inline void write_ramp_day(const std::string& dir) {
    const fixture::site_desc site = e2e::five_beam_site(ramp_gates);
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    fixture::data_file data;
    int beam_dwells[5] = {0, 0, 0, 0, 0};
    for (const ramp_dwell& d : ramp_dwells) {
        fixture::record_desc r;
        r.type_code = 1100;
        r.header_offset = offset;
        r.time = e2e::day45(d.hour, d.minute, d.second);
        r.beam = d.beam;
        r.coherent_integrations = site.modes[0].coherent_integrations;
        r.mode_count = site.modes[0].mode_count;
        const int k = beam_dwells[d.beam]++;
        for (int g = 0; g < ramp_gates; ++g)
            fixture::put_item(r.data_block,
                              fixture::full_item{static_cast<std::int16_t>(40 * g - 100 + 30 * k),
                                                 static_cast<std::uint16_t>(200 + 20 * g),
                                                 static_cast<std::int16_t>(100 * ramp_snr(k, g)), 4000, std::nullopt});
        data.add_record(r);
    }
    e2e::write_day(dir, "d03045a.mom", header, data);
}

inline const std::string ramp_file_name = "kestrel_ridge_20030214_wind_m0.nc";
inline const std::string ramp_page_name = "kestrel_ridge_20030214.html";

// Writes the ramp day under area/input and exports it into area/nc.
inline std::string export_ramp_day(const e2e::scratch_area& area) {
    write_ramp_day(area.path("input"));
    const e2e::run_result r = nc_runs::run_netcdf({"-q", "-o", "nc", "input/d03045a.mom"}, area.root());
    if (r.status != 0) return {};
    return area.path("nc/" + ramp_file_name);
}

inline e2e::run_result run_quicklook(const std::vector<std::string>& args, const std::string& cwd) {
    return e2e::run_program(KELVANE_QUICKLOOK_BINARY, args, {cwd});
}

// A decoded picture, RGBA rows from the top.
struct picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return rgba.data() + (y * width + x) * 4; }
};

// Decodes PNG bytes with libpng's simplified reader; empty on failure.
inline picture decode_png(const std::string& bytes) {
    picture out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    out.width = image.width;
    out.height = image.height;
    return out;
}

inline std::string base64_decoded(const std::string& text) {
    std::string out;
    int bits = 0;
    std::uint32_t value = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        if (v < 0) continue;
        value = (value << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// The pictures of the panel whose SVG title is title, in the page's order.
inline std::vector<picture> panel_pictures(const std::string& html, const std::string& title) {
    std::vector<picture> out;
    const std::size_t start = html.find("<title>" + title + "</title>");
    if (start == std::string::npos) return out;
    const std::size_t end = html.find("</svg>", start);
    const std::string prefix = "data:image/png;base64,";
    for (std::size_t at = html.find(prefix, start); at != std::string::npos && at < end;
         at = html.find(prefix, at + 1)) {
        const std::size_t data = at + prefix.size();
        out.push_back(decode_png(base64_decoded(html.substr(data, html.find('"', data) - data))));
    }
    return out;
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A winds file in the layout of kelvane-netcdf's winds: time(time) and
// height(height) coordinates, and wind_speed and wind_from_direction per
// time and height (the other variables of the layout are not read here).
struct winds_fixture {
    std::vector<double> time;    // seconds since the day's midnight
    std::vector<float> height;   // m
    std::vector<float> speed;    // time by time
    std::vector<float> from_direction;
    bool with_direction = true;
};

inline bool write_winds_file(const std::string& path, const winds_fixture& w, const std::string& site = "Kestrel Ridge") {
    int id = -1;
    if (nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &id) != NC_NOERR) return false;
    bool ok = true;
    const auto good = [&ok](int status) { ok = ok && status == NC_NOERR; };
    const auto text = [&](int var, const char* name, const std::string& value) {
        good(nc_put_att_text(id, var, name, value.size(), value.c_str()));
    };
    int dims[2];
    good(nc_def_dim(id, "time", NC_UNLIMITED, &dims[0]));
    good(nc_def_dim(id, "height", w.height.size(), &dims[1]));
    int time = -1, height = -1, speed = -1, direction = -1, east = -1, north = -1;
    good(nc_def_var(id, "time", NC_DOUBLE, 1, &dims[0], &time));
    text(time, "units", "seconds since 2003-02-14T00:00:00Z");
    good(nc_def_var(id, "height", NC_FLOAT, 1, &dims[1], &height));
    text(height, "units", "m");
    good(nc_def_var(id, "eastward_wind", NC_FLOAT, 2, dims, &east));
    good(nc_def_var(id, "northward_wind", NC_FLOAT, 2, dims, &north));
    good(nc_def_var(id, "wind_speed", NC_FLOAT, 2, dims, &speed));
    text(speed, "units", "m s-1");
    if (w.with_direction) {
        good(nc_def_var(id, "wind_from_direction", NC_FLOAT, 2, dims, &direction));
        text(direction, "units", "degree");
    }
    text(NC_GLOBAL, "site_name", site);
    text(NC_GLOBAL, "title", "Winds of " + site + ", 2003-02-14, mode 0");
    good(nc_enddef(id));
    const std::size_t start[2] = {0, 0};
    const std::size_t count[2] = {w.time.size(), w.height.size()};
    if (!w.time.empty()) {
        good(nc_put_vara_double(id, time, start, count, w.time.data()));
        good(nc_put_vara_float(id, speed, start, count, w.speed.data()));
        if (w.with_direction) good(nc_put_vara_float(id, direction, start, count, w.from_direction.data()));
    }
    if (!w.height.empty()) good(nc_put_var_float(id, height, w.height.data()));
    good(nc_close(id));
    return ok;
}

}  // namespace ql_test
