#include "netcdf/nc_dataset.h"

#include <netcdf.h>

#include <utility>

namespace kelvane {

void check(int status, const char* what, const std::string& file) {
    if (status != NC_NOERR) throw output_error{file + ": " + what + ": " + nc_strerror(status)};
}

namespace {

// Every chunk is written once, whole, in one block of dwells: a chunk cache
// would only hold a copy of it until the file is closed. The library's
// default cache per variable adds tens of megabytes for a few open files.
void use_small_chunk_caches() {
    static bool done = false;
    if (!done) nc_set_chunk_cache(0, 0, 0.75f);
    done = true;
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
    use_small_chunk_caches();
    int id = -1;
    check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &id), "cannot create the file", path);
    id_ = id;
    path_ = path;
}

void nc_dataset::open_for_writing(const std::string& path) {
    abandon();
    use_small_chunk_caches();
    int id = -1;
    check(nc_open(path.c_str(), NC_WRITE, &id), "cannot open the file again", path);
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
