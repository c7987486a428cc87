// The output writer asks for a size before it opens the file, so the query
// goes by name rather than through an open stream.
#include "platform/file_size.h"

#include <sys/stat.h>

namespace kelvane {

std::optional<std::int64_t> query_file_size(const std::string& host_path) {
    struct stat info {};
    if (::stat(host_path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace kelvane
