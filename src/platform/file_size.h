// Size of a file by name, the query the output writer makes before it opens a
// file, so that a file the open creates still counts as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

// The size in bytes, or nothing when the file cannot be queried (missing).
std::optional<std::int64_t> query_file_size(const std::string& host_path);

}  // namespace kelvane
