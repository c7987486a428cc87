// Names of the output files: <site>_<YYYYMMDD>_<wind|rass>_m<mode>[_N]<suffix>,
// the suffix being the writer's (".nc" for kelvane-netcdf). A batch whose
// files hold something made of the records (the winds) names its own kind.
#pragma once

#include <string>
#include <string_view>

#include "batch/output_key.h"

namespace kelvane {

// The site name as it may stand in a file name: lower-cased, every character
// outside a-z and 0-9 made '_', runs of '_' made one, '_' trimmed from both
// ends, at most 40 characters, and "site" when nothing is left.
std::string clean_site_name(std::string_view site_name);

// The part number appears from part 2 on.
std::string output_file_name(const output_key& key, std::string_view suffix);
// With kind_name standing for the kind; empty: wind or rass as above.
std::string output_file_name(const output_key& key, std::string_view kind_name, std::string_view suffix);

}  // namespace kelvane
