// Which output file each record goes to. Records of one site, UTC day, kind
// and mode share a file while they share the grouping value the program
// gives with them (kelvane-netcdf gives the gate count); each grouping value
// new to them gets the next part, and a value met before goes back to its
// part's file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "batch/output_key.h"

namespace kelvane {

struct output_routes {
    // For each site, day, kind and mode (a key with part 0): the grouping
    // values met so far, in order, with the output each went to.
    std::map<output_key, std::vector<std::pair<std::int64_t, std::size_t>>> parts;
    std::size_t outputs = 0;  // outputs handed out: they are numbered 0, 1, ...
};

struct output_route {
    std::size_t output = 0;  // the output's number
    output_key key;          // the record's key with its part
    std::int64_t grouping = 0;
    bool is_new = false;  // no output holds such records yet: add_route makes the route
};

// The output for records of the key and grouping value; the key's part is
// ignored, the route's key carries the part chosen. A new route takes the
// next output number once it is added.
output_route find_route(const output_routes& routes, const output_key& key, std::int64_t grouping);
void add_route(output_routes& routes, const output_route& route);

}  // namespace kelvane
