// The records of one text file already met, by their whole text: a second
// run of the converter over the same data appends the same records again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvane {

struct duplicate_records {
    // By the hash of a record's text, the texts met with that hash. The
    // texts are views into the file's bytes, which outlive this.
    std::unordered_map<std::uint64_t, std::vector<std::string_view>> seen;
    std::int64_t dropped = 0;
};

// True when a record of exactly this text was met before (and counts it
// dropped); otherwise remembers it.
bool is_repeated_record(duplicate_records& records, std::string_view text);

}  // namespace kelvane
