/*
 * Tells repeated records by hash, then by comparing whole texts under that hash, so different
 * records that share a hash are both kept.
 */
#include "legacy/duplicate_records.h"

#include <algorithm>
#include <functional>

namespace kelvane {

bool is_repeated_record(duplicate_records& records, std::string_view text) {
    std::vector<std::string_view>& same_hash = records.seen[std::hash<std::string_view>{}(text)];
    if (std::find(same_hash.begin(), same_hash.end(), text) != same_hash.end()) {
        ++records.dropped;
        return true;
    }
    same_hash.push_back(text);
    return false;
}

}  // namespace kelvane
