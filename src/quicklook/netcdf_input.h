// The NetCDF files that the page is made from, read through the netCDF C
// library with every call checked: a moments file of kelvane-netcdf (the
// dwells of one site, day, kind and mode) or a winds file (the winds of one
// site, day and mode). What the page needs is read whole; values that are
// fill or not finite become NaN.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane {

// A file that cannot be read, or is not one of ours; the message names the
// file and the cause.
struct input_problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct file_day {
    std::string site;  // the stored site name
    int year = 0;
    int month = 0;
    int day = 0;
    int mode = 0;
    auto operator<=>(const file_day&) const = default;
};

struct moments_file {
    std::string path;
    file_day when;
    bool rass = false;
    std::size_t gates = 0;
    std::vector<double> time;       // seconds of the day, per dwell
    std::vector<float> azimuth;     // degrees, per dwell
    std::vector<float> elevation;   // degrees, per dwell
    std::vector<float> height;      // metres, dwell by dwell, gates per dwell
    std::map<std::string, std::vector<float>> fields;  // by variable name, laid out as height
};

struct winds_file {
    std::string path;
    file_day when;
    std::vector<double> time;    // seconds of the day, per period
    std::vector<float> height;   // metres
    std::vector<float> speed;    // m/s, period by period, heights per period
    std::vector<float> from_direction;  // degrees clockwise from north, as speed; empty when missing
};

struct read_file {
    bool winds = false;
    moments_file moments;
    winds_file wind;
    std::vector<std::string> warnings;  // a missing variable, dwells of another day left out
};

// Reads path; fields are the moments variables wanted ("SNR", "VEL", ...).
// Throws input_problem.
read_file read_netcdf_input(const std::string& path, const std::vector<std::string>& fields);

}  // namespace kelvane
