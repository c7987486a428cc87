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
    // --winds: the consensus winds' period in minutes, when asked for.
    std::optional<int> winds_minutes;
    double consensus_window = 2.0;    // m/s
    double consensus_fraction = 0.6;  // of a period's dwells of a beam
    bool velocity_toward = false;     // stored velocities positive toward the radar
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
