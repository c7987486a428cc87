// libFuzzer entry for the record reader walk (built with -DKELVANE_FUZZ=ON and clang).
#include <cstddef>
#include <cstdint>

#include "fuzz_scratch.h"
#include "reader_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvane::run_reader_on_bytes(data, size, kelvane::fuzz_process_scratch_dir("reader"));
    return 0;
}
