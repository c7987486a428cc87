// Windows has its own names for the wide and 64-bit variants of the C calls;
// POSIX systems take UTF-8 paths as bytes and have a 64-bit off_t here.
#include "platform/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32
#include <cstdio>
#include <cwchar>

#include "platform/wide_text.h"
#endif

namespace kelvane {

#ifdef _WIN32

std::FILE* open_file_stream(const std::string& host_path, const char* mode) {
    const std::wstring wide_path = widen_utf8(host_path);
    const std::wstring wide_mode = widen_utf8(mode);
    if (wide_path.empty()) return nullptr;
    return ::_wfopen(wide_path.c_str(), wide_mode.c_str());
}

bool seek_file_stream(std::FILE* file, std::int64_t offset) { return ::_fseeki64(file, offset, SEEK_SET) == 0; }

// Seeks and then reads, so the stream's position moves and two threads must not do this on one
// stream at once.
std::size_t read_file_stream_at(std::FILE* file, std::int64_t offset, void* destination, std::size_t n) {
    if (!seek_file_stream(file, offset)) return 0;
    const std::size_t got = std::fread(destination, 1, n, file);
    // A short read at the end sets the end-of-file flag; clearing it, and any error flag, leaves
    // the count as the only sign.
    std::clearerr(file);
    return got;
}

std::optional<std::int64_t> regular_stream_length(std::FILE* file) {
    struct _stat64 info {};
    // Only a folder is turned away by type; for anything else st_size is passed on as the system
    // gives it.
    if (::_fstat64(::_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

#else

std::FILE* open_file_stream(const std::string& host_path, const char* mode) {
    return std::fopen(host_path.c_str(), mode);
}

bool seek_file_stream(std::FILE* file, std::int64_t offset) {
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// pread works on the descriptor beneath the stream and bypasses its buffer, which is why the
// stream must be unbuffered.
std::size_t read_file_stream_at(std::FILE* file, std::int64_t offset, void* destination, std::size_t n) {
    auto* out = static_cast<char*>(destination);
    std::size_t got = 0;
    // pread may deliver less than asked: with n = 100 and 60 bytes delivered, the next call asks
    // for 40 at offset + 60.
    while (got < n) {
        const ssize_t r =
            ::pread(::fileno(file), out + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        // 0 is the end of the file and a negative value an error; both return the bytes gathered
        // so far.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

std::optional<std::int64_t> regular_stream_length(std::FILE* file) {
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

#endif

}  // namespace kelvane
