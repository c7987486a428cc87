// The station of every file kelvane-netcdf writes, the moments files and the
// winds files alike: lat, lon and station_altitude (fill values where the
// position is not known) and station_name, the timeseries id that lets a
// site's files join.
#pragma once

#include <string>

#include "netcdf/station_table.h"

namespace kelvane {

// Defines the four variables in a file in define mode; dim_string is the
// dimension of the site name's characters.
void define_station_variables(int ncid, int dim_string, const std::string& path);

// Writes them, once the definitions have ended.
void write_station_variables(int ncid, const station_position& at, const std::string& site_name,
                             const std::string& path);

}  // namespace kelvane
