// Reading an input in a child process: the HDF5 library under netCDF can
// crash on a damaged file (a byte changed in its group tables frees a bad
// pointer, say) instead of reporting it. The child reads the file and sends
// what it read back through a pipe; a child that does not end normally makes
// the file an input that cannot be read, with the cause, and the page is made
// from the rest. Where there is no fork (Windows) the file is read in the
// process itself.
#pragma once

#include <string>
#include <vector>

#include "quicklook/netcdf_input.h"

namespace kelvane {

// As read_netcdf_input; throws input_problem, also when the child failed.
read_file read_netcdf_input_guarded(const std::string& path, const std::vector<std::string>& fields);

}  // namespace kelvane
