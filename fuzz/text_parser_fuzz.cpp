// libFuzzer entry for the parser of the converter's text files (built with -DKELVANE_FUZZ=ON and clang).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text_parser_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A broken check ends the run, so that the fuzzer keeps the input.
    if (!kelvane::run_text_parser_on_bytes(data, size).fault.empty()) std::abort();
    return 0;
}
