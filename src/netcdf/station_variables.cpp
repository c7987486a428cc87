/*
 * Puts a station's position and name into an open netCDF file in two steps that share nothing but
 * the variables' names. define_station_variables creates the variables while the file is in define
 * mode; write_station_variables, called once that mode has ended, looks each one up by name and
 * fills it. A name changed in one function must change in the other too.
 */
#include "netcdf/station_variables.h"

#include <array>
#include <utility>

#include <netcdf.h>

#include "netcdf/nc_dataset.h"

namespace kelvane {

namespace {

constexpr double fill_double = NC_FILL_DOUBLE;

void text(int ncid, int varid, const char* name, const std::string& value, const std::string& path) {
    check(nc_put_att_text(ncid, varid, name, value.size(), value.c_str()), "cannot write an attribute", path);
}

}  // namespace

void define_station_variables(int ncid, int dim_string, const std::string& path) {
    int varid = -1;
    for (const auto& [name, standard, units, long_name] :
         {std::array<const char*, 4>{"lat", "latitude", "degrees_north", "latitude of the station"},
          std::array<const char*, 4>{"lon", "longitude", "degrees_east", "longitude of the station"},
          std::array<const char*, 4>{"station_altitude", "surface_altitude", "m",
                                     "altitude of the station above mean sea level"}}) {
        // With no dimensions, each of the three is a scalar: one value for the whole file.
        check(nc_def_var(ncid, name, NC_DOUBLE, 0, nullptr, &varid), "cannot define a variable", path);
        text(ncid, varid, "standard_name", standard, path);
        text(ncid, varid, "long_name", long_name, path);
        text(ncid, varid, "units", units, path);
        check(nc_put_att_double(ncid, varid, "_FillValue", NC_DOUBLE, 1, &fill_double), "cannot set a fill value",
              path);
    }
    check(nc_def_var(ncid, "station_name", NC_CHAR, 1, &dim_string, &varid), "cannot define a variable", path);
    text(ncid, varid, "long_name", "site name as stored in the header block", path);
    text(ncid, varid, "cf_role", "timeseries_id", path);
}

void write_station_variables(int ncid, const station_position& at, const std::string& site_name,
                             const std::string& path) {
    int varid = -1;
    // An unknown coordinate is written as the number that the _FillValue attribute holds, so
    // readers take it as missing and not as 0.
    for (const auto& [name, value] : {std::pair{"lat", at.latitude.value_or(fill_double)},
                                      std::pair{"lon", at.longitude.value_or(fill_double)},
                                      std::pair{"station_altitude", at.altitude.value_or(fill_double)}}) {
        check(nc_inq_varid(ncid, name, &varid), "cannot find a variable", path);
        check(nc_put_var_double(ncid, varid, &value), "cannot write the station", path);
    }
    check(nc_inq_varid(ncid, "station_name", &varid), "cannot find a variable", path);
    // A name of no characters still takes the dimension's one.
    const std::string name = site_name.empty() ? std::string(" ") : site_name;
    // nc_put_var_text takes no length: it reads as many characters as the dimension has, so
    // dim_string must have been defined with the length of name, 1 for an empty site name.
    check(nc_put_var_text(ncid, varid, name.c_str()), "cannot write the station", path);
}

}  // namespace kelvane
