// The version that --version prints and that every page names.
#pragma once

namespace kelvane {

inline constexpr const char* kelvane_quicklook_version = "1.0.0";

}  // namespace kelvane
