// Reading a data block's bytes in one piece, and the once-per-file report of
// records that do not fit the reader's arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "reader/internal/reader_state.h"

namespace kelvane {

// Reads n bytes at the data file's position: a view into the file's buffer,
// or into the reader's block buffer. Bytes the file cannot supply (a short
// read at its end) read as 0; got tells how many it supplied. The view stays
// valid until the next read from the file.
std::span<const std::uint8_t> read_block_bytes(qlm_reader& reader, std::size_t n, std::size_t& got);

// True the first time in a data file that a record does not fit (the caller then
// prints its report), false after: a day of such records does not flood the
// console.
bool claim_capacity_report(qlm_reader& reader);

}  // namespace kelvane
