// The reader's diagnostics, collected instead of printed: kelvane-netcdf
// never waits on standard input, and a damaged input fails the run with the
// reader's plain explanation, naming the file and the record.
#pragma once

#include <string>
#include <vector>

#include "reader/diagnostics.h"

namespace kelvane {

struct input_problems {
    // The data file being walked, as the command line names it: messages
    // name it so, not as the reader was handed it.
    std::string current_input;
    std::vector<qlm_diagnostic> damage;    // the input cannot be read as it should
    std::vector<qlm_diagnostic> warnings;  // nothing wrong with the input itself
};

// A sink that files every diagnostic into problems, for the walk of each
// input; problems must outlive the walks given it.
qlm_diagnostics_sink collect_input_problems(input_problems& problems);

// "kelvane-netcdf: [label]FILE: explanation (record at byte N)" for each,
// at most max_lines of them, then a line counting the rest. A diagnostic that
// names no file is given the input's name.
std::string describe_problems(const std::vector<qlm_diagnostic>& problems, const std::string& input,
                              std::size_t max_lines, const std::string& label = "");

}  // namespace kelvane
