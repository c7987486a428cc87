// The run's output files: which file each dwell goes to, the check that no
// existing output is replaced unasked, and the end of the run, when every
// file is completed and renamed to its final name, or else every temporary
// file is removed again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netcdf/dwell_file.h"

namespace kelvane {

struct output_set {
    std::string dir;
    bool overwrite = false;
    bool spectra = false;
    std::vector<std::unique_ptr<dwell_file>> files;
    // For each site, day, kind and mode: the gate counts met so far, in order,
    // with the file each went to.
    std::map<std::string, std::vector<std::pair<int, std::size_t>>> parts;
    std::vector<int> last_input;  // per file: the input that last gave it a dwell
};

// The file for a dwell, created (under its temporary name) on the first
// dwell. Throws output_error, also when the final name exists and
// overwriting was not asked for.
dwell_file& file_for_dwell(output_set& set, const run_description& run, output_key key, const record_value& dwell,
                           const site_values& site, int input_index);

// Closes the files that the input just walked gave nothing, so that a run
// over many days keeps only the current day's files open.
void suspend_idle_files(output_set& set, int input_index);

// Completes every file and renames each to its final name. Throws output_error.
void complete_outputs(output_set& set);

// Removes every temporary file; what is under a final name stays.
void discard_outputs(output_set& set) noexcept;

}  // namespace kelvane
