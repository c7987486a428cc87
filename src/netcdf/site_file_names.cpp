/*
 * Gives each stored site name its own part for file names and remembers it, so that later lookups
 * return the same one.
 */
#include "netcdf/site_file_names.h"

#include "batch/output_name.h"

namespace kelvane {

const std::string& file_site_name(site_file_names& names, const std::string& stored_name) {
    if (const auto known = names.by_stored_name.find(stored_name); known != names.by_stored_name.end())
        return known->second;
    const std::string cleaned = clean_site_name(stored_name);
    std::string part = cleaned;
    // With "a_b" given to "A b", the name "A-b" gets "a_b_2"; testing every candidate against
    // taken also steps past a site whose own name cleaned to "a_b_2".
    for (int n = 2; names.taken.count(part) != 0; ++n) part = cleaned + "_" + std::to_string(n);
    if (part != cleaned) {
        std::string first;
        for (const auto& [stored, given] : names.by_stored_name)
            if (given == cleaned) first = stored;
        names.warnings.push_back("the site names '" + first + "' and '" + stored_name + "' both make '" + cleaned +
                                 "' in file names; the files of '" + stored_name + "' are named '" + part + "_...'");
    }
    names.taken.insert(part);
    return names.by_stored_name.emplace(stored_name, part).first->second;
}

}  // namespace kelvane
