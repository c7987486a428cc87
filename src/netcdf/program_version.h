// The version that --version prints and that every file names in its source
// attribute.
#pragma once

namespace kelvane {

inline constexpr const char* kelvane_netcdf_version = "1.0.0";

}  // namespace kelvane
