// The output writer asks for a size before it opens the file, so the query
// goes by name rather than through an open stream.
#include "platform/file_size.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace kelvane {

std::optional<std::int64_t> query_file_size(const std::string& host_path) {
#ifdef _WIN32
    const std::wstring wide_path = widen_utf8(host_path);
    struct _stat64 info {};
    if (wide_path.empty() || ::_wstat64(wide_path.c_str(), &info) != 0) return std::nullopt;
#else
    struct stat info {};
    if (::stat(host_path.c_str(), &info) != 0) return std::nullopt;
#endif
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace kelvane
