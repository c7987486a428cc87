// Runs the header block reader alone over a header file made from arbitrary
// bytes: every block it holds, back to back, each followed by the queries
// the converter asks of a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// The whole input is the header file, written under scratch_dir. Returns the
// number of blocks read without failure.
int run_header_block_reader_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir);

}  // namespace kelvane
