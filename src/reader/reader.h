// The record reader as programs use it: open a data file with its header
// file, select and walk its records, and query the site, the beams and the
// current record's decoded values. Operations return 1 for success and 0 for
// failure.
//
// Every operation works on the reader value given as its first parameter:
// the open files, the position, the site configuration block, the record
// arrays, the diagnostics sink and the reports given once all belong to it.
// Readers are independent of each other; a reader serves one caller at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/calendar.h"
#include "reader/diagnostics.h"
#include "reader/record_views.h"
#include "reader/site_queries.h"

namespace kelvane {

// The reader value (reader/reader_state.h holds its fields, for the reader's
// own files and its tests). A program holds one through a qlm_reader_handle:
// the reader stays where it was made, so views of its arrays stay valid for
// as long as the handle owns it, wherever the handle is moved.
struct qlm_reader;
struct qlm_reader_deleter {
    void operator()(qlm_reader* reader) const;
};
using qlm_reader_handle = std::unique_ptr<qlm_reader, qlm_reader_deleter>;

// A fresh reader with no file open, whose messages go to sink.
qlm_reader_handle make_qlm_reader(qlm_diagnostics_sink sink = print_console_diagnostic);

// Opens the data file at path and its header file beside it. Every message
// names path. typed_path, when given, is the path as its user typed it, of
// which path is the lower-cased form: where a file system tells letter case
// apart, the folders and files under their typed names are the ones opened
// (see resolve_host_path).
std::int16_t open_qlm_file(qlm_reader& reader, const std::string& path, std::int16_t spectral_flag,
                           const std::string& typed_path = {});
std::int16_t set_qlm_radar(qlm_reader& reader, std::int16_t radar);
std::int16_t set_qlm_beam(qlm_reader& reader, std::int16_t beam);
std::int16_t find_qlm_time(qlm_reader& reader, std::int16_t year, std::int16_t day_of_year, std::int16_t hour,
                           std::int16_t minute, std::int16_t second, std::int16_t& header_changed);
std::int16_t first_qlm_record(qlm_reader& reader, std::int16_t& header_changed);
std::int16_t next_qlm_record(qlm_reader& reader, std::int16_t& header_changed);
std::int16_t get_qlm_beam(const qlm_reader& reader);
std::int32_t get_qlm_time(const qlm_reader& reader, std::int16_t& year, std::int16_t& day_of_year,
                          std::int16_t& hour, std::int16_t& minute, std::int16_t& second);

// The getters copy min(count, 256, destination size) values, index 0 upward.
std::int16_t get_qlm_velocity(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_width(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_noise(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_snr(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_velocity_2(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_width_2(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_snr_2(const qlm_reader& reader, std::span<float> destination);
std::int16_t get_qlm_aux_2(const qlm_reader& reader, std::span<float> destination);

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
qlm_record_prefix get_qlm_record_prefix(const qlm_reader& reader);

// Views of what the reader decoded for the current record
// (reader/record_views.h), valid until the reader reads another record or
// is destroyed.
qlm_record_arrays get_qlm_record_arrays(const qlm_reader& reader);

// Whether a spectra file's spectrum values are read (the default). Passed
// over, they cost no reading at all; every report about them is still made,
// the reader moves exactly as far, and the spectra view stays empty. Holds
// for the reader's life.
void set_qlm_spectrum_values_wanted(qlm_reader& reader, bool wanted);

// Where the reader stands in the data file, and the file's length. After a
// walk has read every record the two are equal; a walk that ended at a
// record running past the end of the file, or at a prefix the file cuts off,
// leaves them unequal.
struct qlm_data_extent {
    std::int64_t position = 0;
    std::int64_t length = 0;
};
qlm_data_extent get_qlm_data_extent(const qlm_reader& reader);

}  // namespace kelvane
