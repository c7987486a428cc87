#include "netcdf/input_problems.h"

namespace kelvane {

qlm_diagnostics_sink collect_input_problems(input_problems& problems) {
    return [&problems](const qlm_diagnostic& diagnostic) {
        qlm_diagnostic d = diagnostic;
        if (!problems.current_input.empty()) d.data_file = problems.current_input;
        // A beam without a description is passed over as the converter
        // passes over it, and an allocation log that cannot be opened says
        // nothing about the data; everything else means the records are not
        // what they should be.
        if (d.code == qlm_diagnostic_code::beam_without_description ||
            d.code == qlm_diagnostic_code::allocation_log_unopenable)
            problems.warnings.push_back(d);
        else
            problems.damage.push_back(d);
    };
}

std::string describe_problems(const std::vector<qlm_diagnostic>& problems, const std::string& input,
                              std::size_t max_lines, const std::string& label) {
    std::string out;
    for (std::size_t k = 0; k < problems.size() && k < max_lines; ++k) {
        const qlm_diagnostic& d = problems[k];
        out += "kelvane-netcdf: " + label + (d.data_file.empty() ? input : d.data_file) + ": " + d.explanation;
        if (d.record_offset >= 0) out += " (record at byte " + std::to_string(d.record_offset) + ")";
        out += "\n";
    }
    if (problems.size() > max_lines)
        out += "kelvane-netcdf: " + label + "... and " + std::to_string(problems.size() - max_lines) + " more\n";
    return out;
}

}  // namespace kelvane
