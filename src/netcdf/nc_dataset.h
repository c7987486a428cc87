// One open netCDF dataset, closed when the handle goes, and the one check
// every library call goes through: a failing call becomes an output_error
// naming the file, what was being done and the library's own error text.
#pragma once

#include <string>

#include "batch/output_error.h"

namespace kelvane {

// Throws output_error when status is not NC_NOERR.
void check(int status, const char* what, const std::string& file);

// Every chunk is written once, whole, in one block of dwells: a chunk cache
// would only hold a copy of it until the file is closed, and the library's
// default cache per variable adds megabytes for a few open files. Each
// chunked variable is given none where it is defined; open_for_writing
// opens a file's existing variables without one.
void use_no_chunk_cache(int ncid, int varid, const std::string& file);

// The path as the library is given it, and as HDF5 then names the open file.
// The library drops blanks at the start of a path, so a relative path goes in
// behind "./", which it keeps.
std::string library_path(const std::string& path);

// HDF5 ends itself at the process's exit, closing every file still open,
// and crashes on a file that it could not close before. The program ends it
// itself instead: hold_library_end before its first library call,
// end_library as it ends, which leaves the library as it is when an
// abandoned file could not be closed. Without HDF5 at hand both do nothing.
void hold_library_end();
void end_library();

class nc_dataset {
public:
    nc_dataset() = default;
    ~nc_dataset();
    nc_dataset(const nc_dataset&) = delete;
    nc_dataset& operator=(const nc_dataset&) = delete;
    nc_dataset(nc_dataset&& other) noexcept;
    nc_dataset& operator=(nc_dataset&& other) noexcept;

    // Creates a NetCDF-4 classic-model file, failing when it exists.
    void create(const std::string& path);
    // Opens an existing file for writing more.
    void open_for_writing(const std::string& path);
    // Closes, reporting a failure (the last data is written at the close);
    // after a failure the file is still open, for abandon.
    void close();
    // Closes without reporting anything; for a file that is being thrown
    // away, whose content it drops first. A file that HDF5 can no longer
    // flush is left open instead (see end_library).
    void abandon() noexcept;

    bool is_open() const { return id_ >= 0; }
    int id() const { return id_; }
    const std::string& path() const { return path_; }

private:
    int id_ = -1;
    std::string path_;
};

}  // namespace kelvane
