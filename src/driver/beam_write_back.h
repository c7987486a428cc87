// The pass after the walk that writes each wind record's beam index over the
// first blanks of its first line, at the file and offset the catalogue holds.
#pragma once

#include <string>

#include "walk/beam_catalogue.h"

namespace kelvane {

struct beam_write_back_result {
    enum class outcome { ok, open_failed, write_failed };
    outcome result = outcome::ok;
    std::string file_name;  // the file that failed
};

// Writes every entry's index into its records, the entries taken in the
// numbering's order. Stops at the first file that cannot be opened or written.
beam_write_back_result write_back_beam_indices(const beam_catalogue& catalogue, const beam_numbering& numbering);

// Numbers the configurations, keeps each entry's index in the catalogue, then
// writes the indices back.
beam_write_back_result assign_beam_indices(beam_catalogue& catalogue);

}  // namespace kelvane
