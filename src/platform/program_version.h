// The version of every program of the project: --version prints it and each
// NetCDF file names it in its source attribute. It is set in one place, the
// project() line of the top-level CMakeLists.txt, which passes it to every
// source as KELVANE_VERSION.
#pragma once

#ifndef KELVANE_VERSION
#error "KELVANE_VERSION comes from the build (the version of CMake's project())"
#endif

namespace kelvane {

inline constexpr const char* kelvane_version = KELVANE_VERSION;

}  // namespace kelvane
