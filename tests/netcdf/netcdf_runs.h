// Running kelvane-netcdf in a test's scratch folder and looking at what it
// wrote and said.
#pragma once

#include <string>
#include <vector>

#include "../e2e/e2e_support.h"

namespace nc_runs {

inline e2e::run_result run_netcdf(const std::vector<std::string>& args, const std::string& cwd) {
    return e2e::run_program(KELVANE_NETCDF_BINARY, args, {cwd});
}

// The NetCDF files in a folder, by name in order.
inline std::vector<std::string> netcdf_names(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& name : e2e::list_dir(dir))
        if (name.ends_with(".nc")) out.push_back(name);
    return out;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace nc_runs
