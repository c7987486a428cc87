// The site part of kelvane-netcdf's file names for each site name as
// stored. Two stored names that clean to the same part are kept apart: the
// first keeps it, each later one gets "_2", "_3", ... appended, and a
// warning says so.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvane {

struct site_file_names {
    std::map<std::string, std::string> by_stored_name;
    std::set<std::string> taken;        // the site parts given so far
    std::vector<std::string> warnings;  // one per stored name that got a suffix
};

// The site part for the stored name, given on its first sight and kept.
const std::string& file_site_name(site_file_names& names, const std::string& stored_name);

}  // namespace kelvane
