/*
 * Sorts a host path into a kind from one metadata query, without opening it. Both platforms test
 * the file type held in the mode and fall through to other when no test matches. file_kind_text
 * then puts a kind into words.
 */
#include "platform/file_kind.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace kelvane {

file_kind query_file_kind(const std::string& host_path) {
#ifdef _WIN32
    const std::wstring wide_path = widen_utf8(host_path);
    struct _stat64 info {};
    if (wide_path.empty() || ::_wstat64(wide_path.c_str(), &info) != 0) return file_kind::missing;
    const unsigned type = static_cast<unsigned>(info.st_mode) & _S_IFMT;
    if (type == _S_IFREG) return file_kind::regular;
    if (type == _S_IFDIR) return file_kind::folder;
    if (type == _S_IFIFO) return file_kind::fifo;
    if (type == _S_IFCHR) return file_kind::device;
    return file_kind::other;
#else
    struct stat info {};
    // Every stat failure ends here, so a dangling link or a parent folder that may not be searched
    // reads as missing too.
    if (::stat(host_path.c_str(), &info) != 0) return file_kind::missing;
    if (S_ISREG(info.st_mode)) return file_kind::regular;
    if (S_ISDIR(info.st_mode)) return file_kind::folder;
    if (S_ISFIFO(info.st_mode)) return file_kind::fifo;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return file_kind::device;
    return file_kind::other;
#endif
}

const char* file_kind_text(file_kind kind) {
    switch (kind) {
        case file_kind::missing:
            return "missing";
        case file_kind::regular:
            return "a regular file";
        case file_kind::folder:
            return "a folder";
        case file_kind::fifo:
            return "a FIFO";
        case file_kind::device:
            return "a device";
        case file_kind::other:
            return "a special file";
    }
    // Reached only by a value outside the enumerators, which a cast can make.
    return "a special file";
}

}  // namespace kelvane
