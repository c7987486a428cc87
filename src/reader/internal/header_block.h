// Reading one header block from a reader's header file into the reader.
#pragma once

#include <cstdint>

namespace kelvane {

struct qlm_reader;

// Result codes of read_qlm_header_block.
inline constexpr std::int16_t header_read_ok = 0;
inline constexpr std::int16_t header_no_version = -1;        // version word unreadable
inline constexpr std::int16_t header_bad_met_count = -3;     // met list too long or short
inline constexpr std::int16_t header_block_short = -4;       // file ends inside the block
inline constexpr std::int16_t header_bad_version = -10;      // version outside 100..999

// Reads the block at the header file's current position into site_config,
// header_version, met_count and met_instruments, and applies the corrections.
std::int16_t read_qlm_header_block(qlm_reader& reader);

}  // namespace kelvane
