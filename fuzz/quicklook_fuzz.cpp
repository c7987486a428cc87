// libFuzzer entry for the quick-look program's NetCDF reading side.
#include <cstddef>
#include <cstdint>

#include "fuzz_scratch.h"
#include "quicklook_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvane::run_quicklook_input(data, size, kelvane::fuzz_process_scratch_dir("quicklook"));
    return 0;
}
