// The walk over a data file's records, with the rules every program shares:
// open the data file with its header file, stand on the first record at or
// after day 1 of 1990, select radar 0 and every beam, then deliver each
// record as a record value. A record whose beam has no description is
// reported and passed over; a record whose time equals the time of the record
// before it (passed over or not) is dropped.
//
// Each walk owns its reader: the files, the record arrays behind the record
// value's views, the reports given once, the MEMTRACK log's path. Walks open
// at the same time are independent of each other, and a walk can be moved
// (its reader stays where it is, so the views stay valid).
//
// Messages of the reader and of the walk go to the diagnostics sink the
// program gives open_walk (reader/diagnostics.h); each names the data file
// and the record's offset. A program that gives none gets the converter's
// console messages, including the one wait for a character after a header
// block cannot be read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reader/diagnostics.h"
#include "reader/reader.h"
#include "walk/record_value.h"

namespace kelvane {

// Results of the walk's start-up steps, one per way it can fail.
enum class walk_status {
    ok,
    open_failed,        // the data file or its header file cannot be opened
    start_not_found,    // no record could be read at the start time
    radar_not_selected, // radar 0 cannot be selected
    beam_not_selected,  // the selection of every beam cannot be set
};

struct qlm_walk {
    std::string data_path;
    std::int16_t spectral_flag = 0;
    // The site values of the header block read at the open.
    site_values site;
    // The site values of the header block in force for the record delivered
    // last, which every record of that block shares.
    std::shared_ptr<const site_values> block_site;
    // Ticks of the last record that had a beam description, delivered or
    // dropped as a repeat; 0 before the first.
    std::uint64_t previous_ticks = 0;
    bool started = false;  // the first record has been asked for
    // A header block was switched in by a record passed over since the last
    // delivered record; the next delivered record reports it.
    bool header_change_pending = false;
    // The walk's own reader; null until open_walk.
    qlm_reader_handle reader;
};

// What becomes of a spectra file's spectrum values: read into the record's
// spectra view, or passed over unread by a program that has no use for them
// (the view is then empty; reports and every other value stay the same).
enum class spectrum_values { read, passed_over };

// Opens the data file (a spectra file when spectral_flag is 1) and its
// header file beside it with a fresh reader whose messages go to sink, and
// takes the site values. Whatever walk held before ends here (its reader and
// arrays with it); other walks are not touched.
// typed_path, when given, is the data path as typed, of which data_path is
// the lower-cased form: the files opened are those under the typed names
// where they exist (open_qlm_file); every message still names data_path.
walk_status open_walk(qlm_walk& walk, const std::string& data_path, std::int16_t spectral_flag,
                      spectrum_values spectra = spectrum_values::read,
                      qlm_diagnostics_sink sink = print_console_diagnostic, const std::string& typed_path = {});

// The spectral flag of a data file path: 1 when its last three characters
// are "spc" (a spectra file), else 0. The converter asks it of the path it
// has lower-cased, so a name typed in capitals counts.
std::int16_t spectral_flag_of_path(const std::string& path);

// Positions the reader at the start time and sets the selection.
walk_status start_walk(qlm_walk& walk);

// Delivers the next record into record; false when the data end (the end of
// the file, or a record that cannot be read). The record's views point into
// the walk's reader and stay valid until the next call on the same walk, or
// until the walk is opened again or destroyed; own_record (owned_record.h)
// keeps them longer. The record's site values stay valid as long as it is held.
bool next_walk_record(qlm_walk& walk, record_value& record);

// Where the walk's reader stands in the data file, and the file's length
// (reader.h): unequal after a walk that ended at a record running past the
// end of the file. Both 0 before the open.
qlm_data_extent walk_data_extent(const qlm_walk& walk);

// 100-nanosecond ticks since 1601-01-01 of a record time stamp.
std::uint64_t ticks_of_time_stamp(std::int32_t time_stamp);

}  // namespace kelvane
