#include "netcdf/nc_dataset.h"

#include <netcdf.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace kelvane {

namespace {

// The cause of a failed write, which the library reports only as an HDF
// error: the system's error where it is one that a write meets, else a
// full disk that the file's folder shows; empty when neither is known.
std::string cause_in_words(int error, const std::string& file) {
    std::string words;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS) {
        words = std::strerror(error);
    } else {
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        struct statvfs space {};
        if (statvfs(folder.empty() ? "." : folder.c_str(), &space) == 0 && space.f_bavail == 0)
            words = std::strerror(ENOSPC);
    }
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

}  // namespace

void check(int status, const char* what, const std::string& file) {
    if (status == NC_NOERR) return;
    const int error = errno;
    std::string text = file + ": " + what + ": " + nc_strerror(status);
    // A file that cannot be created on a full disk comes back as a system
    // error of the library's choosing (EACCES), which the folder explains.
    if (status == NC_EHDFERR || status > 0) {
        const std::string cause = cause_in_words(error, file);
        if (!cause.empty()) text += " (" + cause + ")";
    }
    throw output_error{text};
}

void use_no_chunk_cache(int ncid, int varid, const std::string& file) {
    // One byte, less than any chunk, so that no chunk is kept: the library
    // takes a size of 0 as "the file's default".
    check(nc_set_var_chunk_cache(ncid, varid, 1, 1, 0.75f), "cannot set the chunk cache", file);
}

std::string library_path(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.rfind("./", 0) == 0) return path;
    return "./" + path;
}

namespace {

// A file opened again has its datasets opened with the library's default
// chunk cache, which only the process-wide setting changes; it is changed
// for this one call and put back at once, so that nothing else in the
// process meets it. Every library call is made from the one thread.
int open_without_chunk_caches(const std::string& given_path, int& id) {
    const std::string path = library_path(given_path);
    std::size_t size = 0, nelems = 0;
    float preemption = 0;
    if (nc_get_chunk_cache(&size, &nelems, &preemption) != NC_NOERR) return nc_open(path.c_str(), NC_WRITE, &id);
    nc_set_chunk_cache(0, 0, preemption);
    const int status = nc_open(path.c_str(), NC_WRITE, &id);
    nc_set_chunk_cache(size, nelems, preemption);
    return status;
}

}  // namespace

nc_dataset::~nc_dataset() { abandon(); }

nc_dataset::nc_dataset(nc_dataset&& other) noexcept
    : id_(std::exchange(other.id_, -1)), path_(std::move(other.path_)) {}

nc_dataset& nc_dataset::operator=(nc_dataset&& other) noexcept {
    if (this != &other) {
        abandon();
        id_ = std::exchange(other.id_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void nc_dataset::create(const std::string& path) {
    abandon();
    int id = -1;
    check(nc_create(library_path(path).c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &id),
          "cannot create the file", path);
    id_ = id;
    path_ = path;
}

void nc_dataset::open_for_writing(const std::string& path) {
    abandon();
    int id = -1;
    check(open_without_chunk_caches(path, id), "cannot open the file again", path);
    id_ = id;
    path_ = path;
}

void nc_dataset::close() {
    if (id_ < 0) return;
    // A close that fails leaves the file open in the library: abandon then
    // throws it away.
    check(nc_close(id_), "cannot complete the file", path_);
    id_ = -1;
}

void nc_dataset::abandon() noexcept {
    if (id_ < 0) return;
    // The library writes what it still holds even as it abandons a file,
    // and on a full disk that fails again: HDF5 is left with a file half
    // closed, which the library's report of what is still open, and HDF5's
    // own clean-up at exit, take for whole and crash on. The file is
    // thrown away: its room is given back first, so that the last writes
    // find room and the file is closed for good.
    if (::truncate(path_.c_str(), 0) != 0) {
        // Not there, or not this process's to shorten: abandoned as it is.
    }
    nc_abort(std::exchange(id_, -1));
}

}  // namespace kelvane
