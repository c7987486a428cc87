#include "netcdf/nc_dataset.h"

#include <fcntl.h>
#include <netcdf.h>
#ifdef KELVANE_WHOLE_CHUNKS
#include <hdf5.h>
#endif
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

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

// The descriptors this process holds open on the file, found by what each
// open descriptor names.
std::vector<int> descriptors_of(const std::string& file) {
    std::vector<int> found;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (ec) return found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_error;
        const std::filesystem::path named = std::filesystem::read_symlink(entry.path(), link_error);
        if (link_error || named != target) continue;
        const std::string number = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(number.c_str(), &end, 10);
        if (end != number.c_str() && *end == '\0') found.push_back(static_cast<int>(fd));
    }
    return found;
}

// Points every descriptor open on the file at one empty file in memory, so
// that whatever the library still writes finds room and goes nowhere; false
// when that cannot be done.
bool write_to_memory_instead(const std::string& file) {
    const std::vector<int> descriptors = descriptors_of(file);
    if (descriptors.empty()) return false;
    const int memory = ::memfd_create("abandoned", MFD_CLOEXEC);
    if (memory < 0) return false;
    bool moved = true;
    for (const int fd : descriptors) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (::dup3(memory, fd, flags >= 0 && (flags & FD_CLOEXEC) ? O_CLOEXEC : 0) < 0) moved = false;
    }
    ::close(memory);
    return moved;
}

// Whether HDF5 can still flush the file open under the path; true where
// HDF5 cannot be asked.
bool can_be_flushed(const std::string& file) {
#ifdef KELVANE_WHOLE_CHUNKS
    const std::string name = library_path(file);
    const ssize_t count = H5Fget_obj_count(static_cast<hid_t>(H5F_OBJ_ALL), H5F_OBJ_FILE);
    if (count <= 0) return true;
    std::vector<hid_t> ids(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(static_cast<hid_t>(H5F_OBJ_ALL), H5F_OBJ_FILE, ids.size(), ids.data());
    for (ssize_t k = 0; k < listed; ++k) {
        const hid_t id = ids[static_cast<std::size_t>(k)];
        std::string open_name(name.size() + 1, '\0');
        if (H5Fget_name(id, open_name.data(), open_name.size()) != static_cast<ssize_t>(name.size())) continue;
        open_name.resize(name.size());
        if (open_name == name) return H5Fflush(id, H5F_SCOPE_LOCAL) >= 0;
    }
#else
    (void)file;
#endif
    return true;
}

// Set when a file was abandoned that HDF5 could not close.
bool file_left_open = false;

}  // namespace

void check(int status, const char* what, const std::string& file) {
    if (status == NC_NOERR) return;
    const int error = errno;
    std::string text = file + ": " + what + ": " + nc_strerror(status);
    // HDF5's failures reach the library as an HDF error, and a file that
    // HDF5 cannot create as a system error of the library's choosing (the
    // system's "permission denied", whatever the cause was).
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
    // thrown away: its writes go to memory from now on (or, where that
    // cannot be done, its room is given back first), so that the last
    // writes find room and the file is closed for good.
    if (!write_to_memory_instead(path_)) {
        if (::truncate(path_.c_str(), 0) != 0) {
            // Not there, or not this process's to shorten: abandoned as it is.
        }
    } else if (!can_be_flushed(path_)) {
        // A flush that failed before (a full disk as the definitions ended,
        // say) leaves HDF5 unable to flush the file ever again, however much
        // room there is, and so to close it: the close crashes in the
        // library's report of what is still open, and so does HDF5's own
        // clean-up at exit. The file stays open until the process ends, and
        // end_library leaves the library as it is.
        id_ = -1;
        file_left_open = true;
        return;
    }
    nc_abort(std::exchange(id_, -1));
}

void hold_library_end() {
#ifdef KELVANE_WHOLE_CHUNKS
    H5dont_atexit();
#endif
}

void end_library() {
#ifdef KELVANE_WHOLE_CHUNKS
    if (!file_left_open) H5close();
#endif
}

}  // namespace kelvane
