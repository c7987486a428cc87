// Runs the whole record reader over one header file and one data file made
// from arbitrary bytes: open, find the start time, walk every record and copy
// the values out, as the converter does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// The first two bytes of the input give the header file's length; the rest
// after the header is the data file. Bit 0 of the third byte chooses a
// spectra file. Files are written under scratch_dir. Returns the number of
// records delivered.
int run_reader_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir);

}  // namespace kelvane
