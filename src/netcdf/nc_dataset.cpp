#include "netcdf/nc_dataset.h"

#include <netcdf.h>

#include <utility>

namespace kelvane {

void check(int status, const char* what, const std::string& file) {
    if (status != NC_NOERR) throw output_error{file + ": " + what + ": " + nc_strerror(status)};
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
    const int id = std::exchange(id_, -1);
    check(nc_close(id), "cannot complete the file", path_);
}

void nc_dataset::abandon() noexcept {
    if (id_ < 0) return;
    nc_close(std::exchange(id_, -1));
}

}  // namespace kelvane
