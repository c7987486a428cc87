/*
 * Passes the arguments to netcdf_main, whose result becomes the exit status.
 */
#include "netcdf/netcdf_main.h"

int main(int argc, char** argv) { return kelvane::netcdf_main(argc, argv); }
