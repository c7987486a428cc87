// The command line of kelvane-quicklook: options, the NetCDF files, and the
// help and version texts.
#pragma once

#include <string>
#include <vector>

#include "quicklook/day_page.h"

namespace kelvane {

struct quicklook_options {
    std::string output_dir = ".";
    bool overwrite = false;
    page_choices choices;
    std::vector<std::string> inputs;
};

struct quicklook_command_line {
    enum class action { run, help, version, usage_error };
    action what = action::run;
    quicklook_options options;
    std::string error;  // for usage_error: what was wrong, without the program name
};

quicklook_command_line parse_quicklook_command_line(const std::vector<std::string>& args);

std::string quicklook_help_text();
std::string quicklook_version_text();

}  // namespace kelvane
