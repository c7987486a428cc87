// kelvane-netcdf's spine: the command line, the walk over every data file,
// each dwell handed to its output file, and the end of the run.
#pragma once

namespace kelvane {

// Returns the exit status: 0 done, 1 an input or output failed, 2 bad usage.
int netcdf_main(int argc, char** argv);

}  // namespace kelvane
