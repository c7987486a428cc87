// The walk over a data file's records, with the rules every program shares:
// open the data file with its header file, stand on the first record at or
// after day 1 of 1990, select radar 0 and every beam, then deliver each
// record as a record value. A record whose beam has no description is
// reported and passed over; a record whose time equals the time of the record
// before it (passed over or not) is dropped.
//
// Messages of the reader and of the walk go to the diagnostics sink the
// program installs (reader/diagnostics.h); each names the data file and the
// record's offset. Without a sink of its own a program gets the converter's
// console messages, including the one wait for a character after a header
// block cannot be read.
#pragma once

#include <cstdint>
#include <string>

#include "reader/diagnostics.h"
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
    // Ticks of the last record that had a beam description, delivered or
    // dropped as a repeat; 0 before the first.
    std::uint64_t previous_ticks = 0;
    bool started = false;  // the first record has been asked for
    // A header block was switched in by a record passed over since the last
    // delivered record; the next delivered record reports it.
    bool header_change_pending = false;
};

// What becomes of a spectra file's spectrum values: read into the record's
// spectra view, or passed over unread by a program that has no use for them
// (the view is then empty; reports and every other value stay the same).
enum class spectrum_values { read, passed_over };

// Opens the data file (a spectra file when spectral_flag is 1) and its
// header file beside it, and takes the site values. The walk keeps the one
// reader state of the process, reset here: a walk opened later replaces the
// one before, and starts as fresh as the first in a new process.
walk_status open_walk(qlm_walk& walk, const std::string& data_path, std::int16_t spectral_flag,
                      spectrum_values spectra = spectrum_values::read);

// The spectral flag of a data file path: 1 when its last three characters
// are "spc" (a spectra file), else 0. The converter asks it of the path it
// has lower-cased, so a name typed in capitals counts.
std::int16_t spectral_flag_of_path(const std::string& path);

// Positions the reader at the start time and sets the selection.
walk_status start_walk(qlm_walk& walk);

// Delivers the next record into record; false when the data end (the end of
// the file, or a record that cannot be read). The record's views stay valid
// until the next call.
bool next_walk_record(qlm_walk& walk, record_value& record);

// The site values of the header block in force now.
site_values current_site_values();

// 100-nanosecond ticks since 1601-01-01 of a record time stamp.
std::uint64_t ticks_of_time_stamp(std::int32_t time_stamp);

}  // namespace kelvane
