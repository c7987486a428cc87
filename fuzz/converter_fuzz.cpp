// libFuzzer entry for the whole converter (built with -DKELVANE_FUZZ=ON and
// clang). A broken property is a finding: it is reported and the process
// aborts, so that libFuzzer keeps the input. The report goes through the
// sanitizers' report stream, which still reaches the log when libFuzzer runs
// with standard error closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sanitizer/common_interface_defs.h>

#include "converter_fuzz_target.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kelvane::converter_fuzz_result result =
        kelvane::run_converter_on_bytes(data, size, kelvane::fuzz_process_scratch_dir("converter"));
    if (!result.fault.empty()) {
        const std::string summary = "converter fuzz target: " + result.fault;
        __sanitizer_report_error_summary(summary.c_str());
        std::abort();
    }
    return 0;
}
