// The reader's inner steps, for the reader's own files and its tests;
// programs use reader.h. Each works on the reader given; the steps return 0
// for success and small codes otherwise.
#pragma once

#include <cstdint>

#include "reader/reader.h"
#include "reader/internal/reader_state.h"

namespace kelvane {

inline constexpr std::int16_t step_ok = 0;
inline constexpr std::int16_t step_end_of_data = 1;     // no type code could be read
inline constexpr std::int16_t step_past_end = -1;       // record runs past the end / prefix unreadable
inline constexpr std::int16_t step_start_reached = -2;  // start of file reached going back
inline constexpr std::int16_t step_prefix_short = -4;   // file ends inside the prefix

std::int16_t read_qlm_record_header(qlm_reader& reader, std::int16_t& header_changed);
std::int16_t advance_qlm_record(qlm_reader& reader);
std::int16_t skip_qlm_records(qlm_reader& reader, std::int16_t offset);
std::int32_t compare_qlm_time(const qlm_time_key& a, const qlm_time_key& b);
std::int16_t read_qlm_record_body(qlm_reader& reader);

// Items of the current record: nhts x nrx of its mode, 0 when the record's
// radar or beam lies outside the tables.
int current_item_count(const qlm_reader& reader);
// The current record's mode entry (a zero entry when it has none).
mode_entry current_mode_entry(const qlm_reader& reader);

// Record arrays and the decoding of the data block.
std::int32_t set_qlm_arrays(qlm_reader& reader);
void decode_qlm_data_block(qlm_reader& reader);
// Met values, spectra and raw block: the steps after the moment sets.
void decode_qlm_extra_blocks(qlm_reader& reader);

}  // namespace kelvane
