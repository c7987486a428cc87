// libFuzzer entry for the quick-look program's NetCDF reading side. It reads
// in its own process, where libFuzzer sees the libraries' coverage and their
// crashes; the netCDF library and HDF5 under it keep what a failed open of
// a damaged file allocated, which the leak check is told to leave alone.
#include <cstddef>
#include <cstdint>

#include "fuzz_scratch.h"
#include "quicklook_fuzz_target.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5\nleak:libnetcdf\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvane::run_quicklook_input(data, size, kelvane::fuzz_process_scratch_dir("quicklook"));
    return 0;
}
