// What an output file holds: the records of one site, UTC day, kind and
// mode, and within those the part of one grouping value that the program
// chooses (kelvane-netcdf's gate count).
#pragma once

#include <compare>
#include <string>

#include "walk/record_value.h"

namespace kelvane {

struct output_key {
    std::string site;  // as it stands in file names (clean_site_name)
    int year = 0;      // full year
    int month = 0;
    int day = 0;
    record_kind kind = record_kind::wind;
    int mode = 0;  // the beam's mode index, 0 to 3
    int part = 1;  // 1 for the first grouping value of the day, then 2, 3, ...

    friend auto operator<=>(const output_key&, const output_key&) = default;
};

}  // namespace kelvane
