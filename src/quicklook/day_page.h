// The page of one site and day, made from the files read for it: sections
// per kind and mode, in each a panel per beam direction and field, and the
// winds panel of the mode when a winds file is among them; the colour limits
// are the day's (or the command line's).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quicklook/netcdf_input.h"
#include "quicklook/page_model.h"

namespace kelvane {

struct page_choices {
    std::vector<std::string> fields{"SNR", "VEL", "WIDTH"};
    std::optional<double> vel_limit;                   // m/s
    std::optional<std::pair<double, double>> snr_range;  // dB
};

// files: every file read whose site and day are the page's.
page_model make_day_page(const std::vector<const read_file*>& files, const page_choices& choices);

}  // namespace kelvane
