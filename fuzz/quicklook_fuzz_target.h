// The quick-look program's NetCDF reading side over arbitrary bytes: the
// bytes are written as a file in the scratch folder and opened and read as
// an input of a page. A file that is not a readable moments or winds file
// must be refused with a message, never crash or hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// 0 when the bytes were read as a file of a page, 1 when they were refused.
// in_child reads them as the program does, in a child process that a crash
// of the library inside ends (guarded_read.h); libFuzzer reads them in its
// own process, where it sees the library's coverage and its crashes.
int run_quicklook_input(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir,
                        bool in_child = false);

}  // namespace kelvane
