// Names of the output files: <site>_<YYYYMMDD>_<wind|rass>_m<mode>[_N].nc.
#pragma once

#include <string>
#include <string_view>

#include "walk/record_value.h"

namespace kelvane {

// The site name as it may stand in a file name: lower-cased, every character
// outside a-z and 0-9 made '_', runs of '_' made one, '_' trimmed from both
// ends, at most 40 characters, and "site" when nothing is left.
std::string clean_site_name(std::string_view site_name);

struct output_key {
    std::string site;  // cleaned
    int year = 0;      // full year
    int month = 0;
    int day = 0;
    record_kind kind = record_kind::wind;
    int mode = 0;  // the beam's mode index, 0 to 3
    int part = 1;  // 1 for the first gate count of the day, then 2, 3, ...
};

std::string output_file_name(const output_key& key);

}  // namespace kelvane
