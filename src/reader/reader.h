// The record reader as programs use it: open a data file with its header
// file, select and walk its records, and query the site, the beams and the
// current record's decoded values. Operations return 1 for success and 0 for
// failure. There is one reader state per process; reset_qlm_state gives a
// fresh one (a program that reads several files in turn, or a test).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/calendar.h"
#include "reader/diagnostics.h"
#include "reader/record_views.h"
#include "reader/site_queries.h"

namespace kelvane {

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

// The getters copy min(count, 256, destination size) values, index 0 upward.
std::int16_t get_qlm_velocity(std::span<float> destination);
std::int16_t get_qlm_width(std::span<float> destination);
std::int16_t get_qlm_noise(std::span<float> destination);
std::int16_t get_qlm_snr(std::span<float> destination);
std::int16_t get_qlm_velocity_2(std::span<float> destination);
std::int16_t get_qlm_width_2(std::span<float> destination);
std::int16_t get_qlm_snr_2(std::span<float> destination);
std::int16_t get_qlm_aux_2(std::span<float> destination);

// The prefix fields of the record last read for delivery.
struct qlm_record_prefix {
    std::int16_t record_type = 0;
    std::int16_t record_flags = 0;
    std::int64_t record_offset = 0;  // the record's first byte in the data file
    std::int32_t time_stamp = 0;     // seconds since 1970
    utc_time time{};
    std::int16_t radar = 0;
    std::int16_t beam = 0;
    std::int16_t mode = 0;  // -1 when the record's radar or beam lies outside the tables
    std::int16_t nrx = 0;
};
qlm_record_prefix get_qlm_record_prefix();

// Views of what the reader decoded for the current record
// (reader/record_views.h), valid until the reader reads another record.
qlm_record_arrays get_qlm_record_arrays();

// Whether a spectra file's spectrum values are read (the default). Passed
// over, they cost no reading at all; every report about them is still made,
// the reader moves exactly as far, and the spectra view stays empty. Holds
// until reset_qlm_state.
void set_qlm_spectrum_values_wanted(bool wanted);

// Where the reader stands in the data file, and the file's length. After a
// walk has read every record the two are equal; a walk that ended at a
// record running past the end of the file, or at a prefix the file cuts off,
// leaves them unequal.
struct qlm_data_extent {
    std::int64_t position = 0;
    std::int64_t length = 0;
};
qlm_data_extent get_qlm_data_extent();

// Puts the reader state back to its start: files closed, arrays released,
// every report-once flag and buffer cleared. The diagnostics sink stays.
void reset_qlm_state();

}  // namespace kelvane
