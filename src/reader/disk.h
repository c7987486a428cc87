// The record reader: opening a data file with its header file, framing and
// navigating the records, providing the record arrays and decoding each
// record's data block. Operations for the driver return 1 for success and 0
// for failure; the inner steps return 0 for success and small codes otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "reader/reader_state.h"

namespace kelvane {

// Operations for the driver.
std::int16_t open_qlm_file(const std::string& path, std::int16_t spectral_flag);
std::int16_t set_qlm_radar(std::int16_t radar);
std::int16_t set_qlm_beam(std::int16_t beam);
std::int16_t find_qlm_time(std::int16_t year, std::int16_t day_of_year, std::int16_t hour,
                           std::int16_t minute, std::int16_t second, std::int16_t& header_changed);
std::int16_t first_qlm_record(std::int16_t& header_changed);
std::int16_t next_qlm_record(std::int16_t& header_changed);
std::int16_t get_qlm_beam();
std::int32_t get_qlm_time(std::int16_t& year, std::int16_t& day_of_year, std::int16_t& hour,
                          std::int16_t& minute, std::int16_t& second);

// Result codes of the inner steps.
inline constexpr std::int16_t step_ok = 0;
inline constexpr std::int16_t step_end_of_data = 1;     // no type code could be read
inline constexpr std::int16_t step_past_end = -1;       // record runs past the end / prefix unreadable
inline constexpr std::int16_t step_start_reached = -2;  // start of file reached going back
inline constexpr std::int16_t step_prefix_short = -4;   // file ends inside the prefix

// Steps used within the reader (exposed for tests).
std::int16_t read_qlm_record_header(std::int16_t& header_changed);
std::int16_t advance_qlm_record();
std::int16_t skip_qlm_records(std::int16_t offset);
std::int32_t compare_qlm_time(const qlm_time_key& a, const qlm_time_key& b);
std::int16_t read_qlm_record_body();

// Items of the current record: nhts x nrx of its mode, 0 when the record's
// radar or beam lies outside the tables.
int current_item_count();
// The current record's mode entry (a zero entry when it has none).
mode_entry current_mode_entry();

// Record arrays.
std::int32_t set_qlm_arrays();
void decode_qlm_data_block();
// Met values, spectra and raw block: the steps after the moment sets.
void decode_qlm_extra_blocks();

// The getters copy min(count, 256, destination size) values, index 0 upward.
std::int16_t get_qlm_velocity(std::span<float> destination);
std::int16_t get_qlm_width(std::span<float> destination);
std::int16_t get_qlm_noise(std::span<float> destination);
std::int16_t get_qlm_snr(std::span<float> destination);
std::int16_t get_qlm_velocity_2(std::span<float> destination);
std::int16_t get_qlm_width_2(std::span<float> destination);
std::int16_t get_qlm_snr_2(std::span<float> destination);
std::int16_t get_qlm_aux_2(std::span<float> destination);

// Tracked allocation and the MEMTRACK log.
void* tracked_malloc(std::int32_t size, const char* tag);
void* tracked_calloc(std::int32_t element_count, std::int32_t element_size, const char* tag);
void log_allocation(const void* pointer, long size, const char* tag);
std::FILE* open_memtrack_log();

}  // namespace kelvane
