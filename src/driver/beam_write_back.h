// The pass after the walk that writes each wind record's beam index over the
// first blanks of its first line, at the file and offset the writer recorded.
#pragma once

#include <string>

#include "driver/wind_record_locations.h"
#include "walk/beam_catalogue.h"

namespace kelvane {

struct beam_write_back_result {
    enum class outcome { ok, open_failed, write_failed };
    outcome result = outcome::ok;
    std::string file_name;  // the file that failed
};

// Writes every entry's index into its records. The files and the report are
// those of taking the entries in the numbering's order and stopping at the
// first file that cannot be opened or written; when every file takes its
// first write, the writes go file by file in offset order, which is faster.
beam_write_back_result write_back_beam_indices(const wind_record_locations& locations,
                                              const beam_numbering& numbering);

// Numbers the configurations, keeps each entry's index in the catalogue, then
// writes the indices back at the records' locations.
beam_write_back_result assign_beam_indices(beam_catalogue& catalogue, const wind_record_locations& locations);

}  // namespace kelvane
