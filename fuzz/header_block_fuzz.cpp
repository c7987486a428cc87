// libFuzzer entry for the header block reader (built with -DKELVANE_FUZZ=ON and clang).
#include <cstddef>
#include <cstdint>

#include "fuzz_scratch.h"
#include "header_block_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvane::run_header_block_reader_on_bytes(data, size, kelvane::fuzz_process_scratch_dir("header"));
    return 0;
}
