// Runs the walk over one header file and one data file made from arbitrary
// bytes, as the converter does: open, start, deliver every record; checks
// the record values' views against their arrays and reads every value. A
// spectra file is walked a second time with its spectrum values passed over,
// which must give the same records, spectra aside, and the same messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// The first two bytes of the input give the header file's length; the rest
// after the header is the data file. Bit 0 of the third byte chooses a
// spectra file. Files are written under scratch_dir. Returns the number of
// records the walk delivered. The reader's messages are collected, not
// printed, and nothing waits for input.
int run_reader_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir);

}  // namespace kelvane
