// The command line of kelvane-netcdf: options, the data files, and the help
// and version texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

struct netcdf_options {
    std::string output_dir = ".";
    bool spectra = false;
    bool overwrite = false;
    bool quiet = false;
    bool strict = false;  // a warning fails the run
    std::optional<double> latitude;   // degrees north
    std::optional<double> longitude;  // degrees east
    std::optional<double> altitude;   // metres above mean sea level
    std::string stations_file;        // the position of each site, when given
    std::string institution;
    int deflate_level = 1;
    std::vector<std::string> data_files;
};

struct command_line_result {
    enum class action { run, help, version, usage_error };
    action what = action::run;
    netcdf_options options;
    std::string error;  // for usage_error: what was wrong, without the program name
};

command_line_result parse_command_line(const std::vector<std::string>& args);

// The texts printed for --help and --version.
std::string help_text();
std::string version_text();

}  // namespace kelvane
