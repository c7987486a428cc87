// libFuzzer entry for the record reader (built with -DKELVANE_FUZZ=ON and clang).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string scratch = [] {
        // The header read error report waits for one character: never block.
        if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
        char pattern[] = "/tmp/kelvane-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir == nullptr) std::abort();
        return std::string(dir);
    }();
    kelvane::run_reader_on_bytes(data, size, scratch);
    return 0;
}
