#include "quicklook_fuzz_target.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz_scratch.h"
#include "quicklook/day_page.h"
#include "quicklook/guarded_read.h"
#include "quicklook/netcdf_input.h"
#include "quicklook/page_writer.h"

namespace kelvane {

namespace {

int read_as_page_input(const std::string& path, bool in_child) {
    try {
        const std::vector<std::string> fields = {"SNR", "VEL", "WIDTH"};
        const read_file file = in_child ? read_netcdf_input_guarded(path, fields) : read_netcdf_input(path, fields);
        // What was read goes on into a page, as the program would draw it.
        const page_model page = make_day_page({&file}, page_choices{});
        return page_html(page).empty() ? 1 : 0;
    } catch (const input_problem& e) {
        if (std::getenv("KELVANE_FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace

int run_quicklook_input(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir, bool in_child) {
    // A file of a new name each time: an HDF5 file that the netCDF library
    // failed to open may stay open inside HDF5, which would then take a new
    // file at the same place (the same inode) for that one.
    static unsigned long long inputs = 0;
    const std::string path = scratch_dir + "/input-" + std::to_string(++inputs) + ".nc";
    if (!write_fuzz_file(path, data, size)) return 1;
    const int status = read_as_page_input(path, in_child);
    std::remove(path.c_str());
    return status;
}

}  // namespace kelvane
