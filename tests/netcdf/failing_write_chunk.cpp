// Loaded ahead of HDF5 into a run of kelvane-netcdf: every direct chunk
// write fails, as one into a broken file does, and the first leaves a mark
// at the path in KELVANE_WRITE_CHUNK_MARK, so that the test knows the
// direct path was tried. HDF5's own types, as its headers give them from
// 1.10 on: the shim needs nothing of HDF5 but the function's shape.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int H5Dwrite_chunk(std::int64_t, std::int64_t, std::uint32_t, const unsigned long long*, std::size_t,
                              const void*) {
    if (const char* mark = std::getenv("KELVANE_WRITE_CHUNK_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
    }
    return -1;
}
