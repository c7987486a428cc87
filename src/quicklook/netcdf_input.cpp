/*
 * Opens a NetCDF file, tells from its variables whether it holds moments or winds, and copies what
 * the page needs into a read_file. The open_file lives for the whole read, so the file is closed
 * on every way out, also when input_problem is thrown. The time variable is read before the other
 * variables' values, because it gives the date and the mask of rows to keep. Other variables are
 * read at full size, checked against the expected shape and then cut with that mask, which keeps
 * the vectors with a row per dwell or period in step.
 */
#include "quicklook/netcdf_input.h"

#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kelvane {

namespace {

// At most this many values in one variable: a damaged file may claim
// dimensions of any length, and the page has no use for more.
constexpr std::size_t max_values = std::size_t{16} << 20;
// And at most this many dwells (a day has 86,400 seconds) and gates.
constexpr std::size_t max_rows = 1000000;
constexpr std::size_t max_gates = 100000;
constexpr double seconds_per_day = 86400;

// The one check every library call goes through.
void check(int status, const char* what, const std::string& path) {
    if (status != NC_NOERR) throw input_problem(path + ": " + what + ": " + nc_strerror(status));
}

// Owns the netCDF id. Copying is deleted because two owners would close the same id twice.
struct open_file {
    int id = -1;
    std::string path;
    explicit open_file(const std::string& p) : path(p) {
        // The library drops blanks at the start of a path; "./" keeps them.
        const std::string given = !p.empty() && p[0] == ' ' ? "./" + p : p;
        // When this throws, the constructor has not finished and the destructor does not run, so
        // there is no id to close.
        check(nc_open(given.c_str(), NC_NOWRITE, &id), "cannot open it as NetCDF", path);
    }
    ~open_file() {
        if (id >= 0) nc_close(id);
    }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;
};

// A missing attribute and one that is not NC_CHAR both give an empty string, so callers can treat
// empty as absent.
std::string text_attribute(const open_file& f, int varid, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(f.id, varid, name, &type, &length) != NC_NOERR || type != NC_CHAR) return {};
    // Tested before the string is allocated, as the length is the file's own claim.
    if (length > max_values) throw input_problem(f.path + ": the attribute " + name + " is too long");
    std::string text(length, '\0');
    if (length > 0) check(nc_get_att_text(f.id, varid, name, text.data()), "cannot read an attribute", f.path);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Gives -1 for a variable that is not there and leaves it to the caller whether that is a warning
// or the end of the read.
int variable(const open_file& f, const char* name) {
    int varid = -1;
    return nc_inq_varid(f.id, name, &varid) == NC_NOERR ? varid : -1;
}

// The lengths of a variable's dimensions.
std::vector<std::size_t> shape_of(const open_file& f, int varid, const char* name) {
    int ndims = 0;
    check(nc_inq_varndims(f.id, varid, &ndims), "cannot read a variable's dimensions", f.path);
    // Comes before the cast below, which would turn a negative count into a huge size.
    if (ndims < 0 || ndims > NC_MAX_VAR_DIMS) throw input_problem(f.path + ": " + name + " has a bad shape");
    std::vector<int> dims(static_cast<std::size_t>(ndims));
    if (ndims > 0) check(nc_inq_vardimid(f.id, varid, dims.data()), "cannot read a variable's dimensions", f.path);
    std::vector<std::size_t> shape;
    for (const int dim : dims) {
        std::size_t length = 0;
        check(nc_inq_dimlen(f.id, dim, &length), "cannot read a dimension", f.path);
        shape.push_back(length);
    }
    return shape;
}

// The number of values in a shape: 1 for a scalar, which has no dimensions, and 0 when a dimension
// is empty.
std::size_t count_of(const open_file& f, const std::vector<std::size_t>& shape, const char* name) {
    std::size_t n = 1;
    for (const std::size_t length : shape) {
        // Divides before multiplying, so the product cannot overflow. For 100000 by 200 the limit
        // 16777216 / 200 is 83886, which 100000 exceeds, so the variable is refused before memory
        // is taken for it.
        if (length != 0 && n > max_values / length) throw input_problem(f.path + ": " + name + " is too large");
        n *= length;
    }
    return n;
}

// A variable's values of the expected shape, its fill value and non-finite
// values as NaN.
std::vector<float> floats(const open_file& f, int varid, const char* name, const std::vector<std::size_t>& want) {
    const std::vector<std::size_t> shape = shape_of(f, varid, name);
    // kept_rows later cuts the values by row number and width alone, so a different shape must be
    // stopped here.
    if (shape != want) throw input_problem(f.path + ": " + name + " does not have the dimensions of the file's other variables");
    std::vector<float> values(count_of(f, shape, name));
    if (!values.empty()) check(nc_get_var_float(f.id, varid, values.data()), "cannot read a variable", f.path);
    // The library's default fill value applies when the variable names none of its own.
    float fill = NC_FILL_FLOAT;
    nc_type type = NC_NAT;
    std::size_t length = 0;
    // The library writes every element of the attribute, and fill has room for just one.
    if (nc_inq_att(f.id, varid, "_FillValue", &type, &length) == NC_NOERR && length == 1)
        check(nc_get_att_float(f.id, varid, "_FillValue", &fill), "cannot read a fill value", f.path);
    // The bound of 9.9e36 lies just under the default fill value, so that value is caught even
    // when the variable names another fill. The test for finite values is needed as well, because
    // a NaN never compares equal to fill.
    for (float& v : values)
        if (!std::isfinite(v) || v == fill || std::fabs(v) >= 9.9e36f) v = std::numeric_limits<float>::quiet_NaN();
    return values;
}

// Unlike floats, leaves fill and non-finite values as they are; day_of_times skips them.
std::vector<double> doubles(const open_file& f, int varid, const char* name, const std::vector<std::size_t>& want) {
    const std::vector<std::size_t> shape = shape_of(f, varid, name);
    if (shape != want) throw input_problem(f.path + ": " + name + " does not have the expected dimensions");
    std::vector<double> values(count_of(f, shape, name));
    if (!values.empty()) check(nc_get_var_double(f.id, varid, values.data()), "cannot read a variable", f.path);
    return values;
}

// Days from 1970-01-01 to a date. The year is counted from March, so that a leap day falls at its
// end and the month lengths follow one formula. For 2003-02-14, y becomes 2002, era 5, yoe 2, doy
// 350 and doe 1080, which gives 730485 + 1080 - 719468 = 12097.
std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so negative years are shifted first to round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - static_cast<int>(era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same March year. For 12097, doe is 1080, yoe 2, doy 350
// and mp 11, which is day 14 of month 2; January and February belong to the next civil year, hence
// 2003.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

// Seconds since 1970 of the time variable's origin, from units such as
// "seconds since 2003-02-14T00:00:00Z" (or with a blank for the T).
double time_origin(const open_file& f, int varid) {
    const std::string units = text_attribute(f, varid, "units");
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 'T';
    // Three items are enough: a date alone leaves the time at midnight. The %c takes whichever
    // character stands between date and time.
    const int n = std::sscanf(units.c_str(), "seconds since %d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
    // Parts that were not read are still 0 and pass the ranges. Second 60 is allowed, as in a leap
    // second.
    if (n < 3 || y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 60)
        throw input_problem(f.path + ": the time variable's units are not seconds since a date ('" + units + "')");
    // For 2003-02-14 at midnight this is 12097 * 86400 = 1045180800.
    return static_cast<double>(days_from_civil(y, mo, d)) * seconds_per_day + h * 3600.0 + mi * 60.0 + s;
}

// The mode: the title's "mode N" (moments files), else the file name's
// "_m<N>" part.
int mode_of(const open_file& f, const std::string& title) {
    int mode = -1;
    // Searches from the end, so the last "mode " in the title counts.
    if (const std::size_t at = title.rfind("mode "); at != std::string::npos)
        if (std::sscanf(title.c_str() + at, "mode %d", &mode) == 1 && mode >= 0) return mode;
    const std::size_t slash = f.path.find_last_of('/');
    const std::string name = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
    // Tries each "_m" in turn, since the name may hold others: in "a_main_m2.nc" the first is not
    // followed by a number and the second gives 2. With no match the mode is 0.
    for (std::size_t at = name.find("_m"); at != std::string::npos; at = name.find("_m", at + 1))
        if (std::sscanf(name.c_str() + at, "_m%d", &mode) == 1 && mode >= 0) return mode;
    return 0;
}

// The time variable as seconds of the day of its first value; sets when's
// date. Gives, per row, whether it lies in that day.
std::vector<bool> day_of_times(const open_file& f, std::vector<double>& time, file_day& when) {
    const int varid = variable(f, "time");
    if (varid < 0) throw input_problem(f.path + ": has no time variable");
    const std::vector<std::size_t> shape = shape_of(f, varid, "time");
    if (shape.size() != 1) throw input_problem(f.path + ": the time variable is not one-dimensional");
    time = doubles(f, varid, "time", shape);
    const double origin = time_origin(f, varid);
    // Rows start as not kept, so one skipped in the loop for its time stays out of the result.
    std::vector<bool> kept(time.size(), false);
    double day_start = 0;
    bool have_day = false;
    for (std::size_t k = 0; k < time.size(); ++k) {
        // Passes over fill and non-finite values, and keeps the day number small enough for the
        // casts that follow.
        if (!std::isfinite(time[k]) || std::fabs(time[k]) > 1e12) continue;
        const double t = origin + time[k];
        // The first usable value in file order sets the day, even if a later row is earlier. With
        // an origin at midnight, times of 10, 86390 and 86400 give two rows kept and the third
        // left out, because 86400 is the next day's start.
        if (!have_day) {
            const auto day = static_cast<std::int64_t>(std::floor(t / seconds_per_day));
            civil_from_days(day, when.year, when.month, when.day);
            day_start = static_cast<double>(day) * seconds_per_day;
            have_day = true;
        }
        time[k] = t - day_start;
        kept[k] = time[k] >= 0 && time[k] < seconds_per_day;
    }
    // Reached for an empty time variable and for one without a usable value.
    if (!have_day) throw input_problem(f.path + ": has no dwell");
    return kept;
}

// Row k is the width values from k * width on, so values must hold kept.size() * width of them.
// With a width of 3 and a mask of yes, no, yes, elements 0 to 2 and 6 to 8 remain.
template <typename T>
std::vector<T> kept_rows(const std::vector<T>& values, const std::vector<bool>& kept, std::size_t width) {
    std::vector<T> out;
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (kept[k]) out.insert(out.end(), values.begin() + static_cast<std::ptrdiff_t>(k * width),
                                values.begin() + static_cast<std::ptrdiff_t>((k + 1) * width));
    return out;
}

std::size_t left_out(const std::vector<bool>& kept) {
    std::size_t n = 0;
    for (const bool k : kept) n += k ? 0 : 1;
    return n;
}

void read_moments(const open_file& f, const std::vector<std::string>& wanted, read_file& out) {
    moments_file& m = out.moments;
    m.path = f.path;
    const std::string title = text_attribute(f, NC_GLOBAL, "title");
    // Searching from position 0 only makes this a test of how the title begins.
    m.rass = title.rfind("RASS", 0) == 0;
    m.when.mode = mode_of(f, title);
    std::vector<double> time;
    const std::vector<bool> kept = day_of_times(f, time, m.when);
    // Counts every row in the file, also those to be cut; shapes are compared with this number and
    // not with the size of m.time.
    const std::size_t dwells = time.size();
    const int height_id = variable(f, "height");
    if (height_id < 0) throw input_problem(f.path + ": has no height variable");
    const std::vector<std::size_t> height_shape = shape_of(f, height_id, "height");
    // The number of dimensions is tested first, because height_shape[0] exists only if there is
    // one.
    if (height_shape.size() != 2 || height_shape[0] != dwells)
        throw input_problem(f.path + ": the height variable is not per dwell and gate");
    m.gates = height_shape[1];
    // Stands before the reads of height and the fields, whose size is the product of the two.
    if (dwells > max_rows || m.gates > max_gates) throw input_problem(f.path + ": has more dwells or gates than a day can");
    const std::vector<std::size_t> per_gate{dwells, m.gates};
    const std::vector<std::size_t> per_dwell{dwells};
    m.time = kept_rows(time, kept, 1);
    m.height = kept_rows(floats(f, height_id, "height", per_gate), kept, m.gates);
    // Both are required, unlike the wanted fields below; the pointers let one loop fill two
    // members.
    for (const auto& [name, into] : {std::pair{"azimuth", &m.azimuth}, std::pair{"elevation", &m.elevation}}) {
        const int varid = variable(f, name);
        if (varid < 0) throw input_problem(f.path + ": has no " + name + " variable");
        *into = kept_rows(floats(f, varid, name, per_dwell), kept, 1);
    }
    for (const std::string& name : wanted) {
        const int varid = variable(f, name.c_str());
        // A missing field gets a warning and no entry in m.fields, so users of the map must expect
        // a name to be absent. A field that is there with the wrong shape still ends the read,
        // through floats.
        if (varid < 0) {
            out.warnings.push_back(f.path + ": has no variable " + name + "; its panels are left out");
            continue;
        }
        m.fields[name] = kept_rows(floats(f, varid, name.c_str(), per_gate), kept, m.gates);
    }
    if (const std::size_t n = left_out(kept); n > 0)
        out.warnings.push_back(f.path + ": " + std::to_string(n) + " dwells not of the day of its first dwell are left out");
}

void read_winds(const open_file& f, read_file& out) {
    winds_file& w = out.wind;
    w.path = f.path;
    w.when.mode = mode_of(f, text_attribute(f, NC_GLOBAL, "title"));
    std::vector<double> time;
    const std::vector<bool> kept = day_of_times(f, time, w.when);
    const int height_id = variable(f, "height");
    if (height_id < 0) throw input_problem(f.path + ": has no height variable");
    const std::vector<std::size_t> height_shape = shape_of(f, height_id, "height");
    if (height_shape.size() != 1) throw input_problem(f.path + ": the height variable is not one-dimensional");
    if (time.size() > max_rows || height_shape[0] > max_gates)
        throw input_problem(f.path + ": has more periods or heights than a day can");
    // One list of heights serves all periods, so it is not cut with the mask; its size is the row
    // width for speed and direction.
    w.height = floats(f, height_id, "height", height_shape);
    const std::vector<std::size_t> field{time.size(), w.height.size()};
    w.time = kept_rows(time, kept, 1);
    // The lookup needs no test of its own, since read_netcdf_input comes here only when wind_speed
    // exists.
    w.speed = kept_rows(floats(f, variable(f, "wind_speed"), "wind_speed", field), kept, w.height.size());
    const int direction_id = variable(f, "wind_from_direction");
    if (direction_id < 0)
        out.warnings.push_back(f.path + ": has no variable wind_from_direction; the wind panel has no barbs");
    else
        w.from_direction = kept_rows(floats(f, direction_id, "wind_from_direction", field), kept, w.height.size());
    if (const std::size_t n = left_out(kept); n > 0)
        out.warnings.push_back(f.path + ": " + std::to_string(n) + " periods not of the day of its first period are left out");
}

}  // namespace

read_file read_netcdf_input(const std::string& path, const std::vector<std::string>& fields) {
    const open_file f(path);
    read_file out;
    // One of the three names is enough. A file that also has wind_speed is read as moments,
    // because that branch is taken first.
    const bool moments = variable(f, "SNR") >= 0 || variable(f, "VEL") >= 0 || variable(f, "WIDTH") >= 0;
    const bool winds = variable(f, "wind_speed") >= 0;
    if (!moments && !winds)
        throw input_problem(path + ": not a moments or winds file of kelvane-netcdf (it has none of the variables "
                                   "SNR, VEL, WIDTH and wind_speed)");
    std::string site = text_attribute(f, NC_GLOBAL, "site_name");
    if (site.empty()) {
        // The site part of the file's name, before "_YYYYMMDD_".
        const std::size_t slash = path.find_last_of('/');
        site = slash == std::string::npos ? path : path.substr(slash + 1);
        // Looks for an underscore, eight digits and an underscore, ten characters in all. In
        // "north_20030214_m1.nc" it matches at 5 and leaves "north"; without a match the whole
        // file name serves as the site.
        for (std::size_t at = 0; at + 10 <= site.size(); ++at) {
            if (site[at] != '_' || site[at + 9] != '_') continue;
            // The first character that is not a digit must be the second underscore; whether the
            // digits form a real date is not tested.
            if (site.find_first_not_of("0123456789", at + 1) == at + 9) {
                site.resize(at);
                break;
            }
        }
    }
    if (moments) {
        read_moments(f, fields, out);
        out.moments.when.site = site;
    } else {
        // Tells users of the result which half is filled; encoded relies on it too when the file
        // is read in a child.
        out.winds = true;
        read_winds(f, out);
        out.wind.when.site = site;
    }
    return out;
}

}  // namespace kelvane
