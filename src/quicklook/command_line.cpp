// Options may stand before, between and after the files; "--" ends the
// options.
#include "quicklook/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "platform/program_version.h"

namespace kelvane {

namespace {

bool parse_number(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over
    // here.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The whole text must be used up, so "12x" fails. std::from_chars also reads "inf" and "nan",
    // which the last test turns down. value is looked at only after the conversion has succeeded.
    return ec == std::errc() && end == last && first != last && std::isfinite(value);
}

// The parser relies on this list: a name found here has a value by the time its branch reads it.
// An option whose branch dereferences value must therefore be listed here too.
bool takes_value(const std::string& name) {
    return name == "-o" || name == "--output" || name == "--fields" || name == "--vel-limit" || name == "--snr-range";
}

// Starts from a fresh result, so options and inputs gathered before the error are not passed on.
quicklook_command_line usage_error(std::string message) {
    quicklook_command_line result;
    result.what = quicklook_command_line::action::usage_error;
    result.error = std::move(message);
    return result;
}

// Empty parts are kept: "SNR,,VEL" gives three parts and an empty text gives one empty part. The
// callers depend on this to turn down stray commas.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

}  // namespace

quicklook_command_line parse_quicklook_command_line(const std::vector<std::string>& args) {
    quicklook_command_line result;
    quicklook_options& o = result.options;
    bool options_ended = false;
    // Goes by index because an option may take the following argument as its value. Each round
    // first settles whether the argument is an input, then separates name and value, then checks
    // that a value is present exactly where one is needed, and only then acts on the name. The
    // first error ends the parse.
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // An empty argument and a lone "-" count as inputs, as does everything after "--", even
        // text that looks like an option.
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only names with two dashes are split, at the first '='. "-o=pages" stays whole and ends
        // as an unknown option.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (takes_value(name)) {
            if (!value) {
                if (k + 1 >= args.size()) return usage_error("option '" + name + "' needs a value");
                // The next argument is taken whatever it starts with, so "--snr-range -10,30"
                // works with its negative minimum. Advancing k keeps it from being read again as
                // an option or input.
                value = args[++k];
            }
        } else if (value) {
            // This comes before the names are told apart, so an unknown option written with '=' is
            // reported here as well.
            return usage_error("option '" + name + "' takes no value");
        }
        if (name == "--help" || name == "-h") {
            // Returns at once: later arguments are not examined and the check for a missing input
            // is not reached. An error in an earlier argument still comes first.
            result.what = quicklook_command_line::action::help;
            return result;
        } else if (name == "--version") {
            result.what = quicklook_command_line::action::version;
            return result;
        } else if (name == "-o" || name == "--output") {
            if (value->empty()) return usage_error("the output folder given with '" + name + "' is empty");
            o.output_dir = *value;
        } else if (name == "--overwrite") {
            o.overwrite = true;
        } else if (name == "--fields") {
            std::vector<std::string> fields;
            for (const std::string& field : split(*value)) {
                // This checks only the form of the name: capitals, '_' and the digit 2. Whether a
                // file has such a field shows when the panels are made.
                if (field.empty() || field.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_2") != std::string::npos)
                    return usage_error("'--fields' needs variable names such as SNR,VEL,WIDTH, not '" + *value + "'");
                // A repeated name keeps its first place. The order matters, since the panels of a
                // beam direction follow it.
                if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
            }
            // The list is replaced as a whole, so when the option is repeated the last one counts.
            o.choices.fields = fields;
        } else if (name == "--vel-limit") {
            double limit = 0;
            if (!parse_number(*value, limit) || limit <= 0)
                return usage_error("'--vel-limit' needs a positive number of m/s, not '" + *value + "'");
            o.choices.vel_limit = limit;
        } else if (name == "--snr-range") {
            const std::vector<std::string> parts = split(*value);
            double low = 0;
            double high = 0;
            // Equal limits are refused too, because the colour maps put every value on step 0 when
            // the range is empty.
            if (parts.size() != 2 || !parse_number(parts[0], low) || !parse_number(parts[1], high) || !(low < high))
                return usage_error("'--snr-range' needs MIN,MAX in dB with MIN below MAX, not '" + *value + "'");
            o.choices.snr_range = std::pair{low, high};
        } else {
            return usage_error("unknown option '" + name + "'");
        }
    }
    // Inputs may stand after the options, so their absence can be judged only when all arguments
    // have been read.
    if (o.inputs.empty()) return usage_error("no NetCDF file given");
    return result;
}

std::string quicklook_help_text() {
    return "Usage: kelvane-quicklook [OPTION]... FILE.nc... [-o DIR]\n"
           "Write a quick-look page of the NetCDF files of kelvane-netcdf (moments and\n"
           "winds): one self-contained HTML file per site and UTC day found among them,\n"
           "  <site>_<YYYYMMDD>.html\n"
           "with time-height panels per mode, beam direction and field, and the wind\n"
           "barbs of a mode whose winds file is among the inputs.\n"
           "\n"
           "  -o, --output DIR       write the pages into DIR (default: the current\n"
           "                         folder; created if missing)\n"
           "      --fields LIST      the moments shown, comma-separated (default\n"
           "                         SNR,VEL,WIDTH)\n"
           "      --vel-limit M_S    the velocity colour limits -M_S to M_S (default: the\n"
           "                         day's largest absolute velocity, rounded up)\n"
           "      --snr-range MIN,MAX  the SNR colour limits in dB (default: the day's\n"
           "                         1st and 99th percentiles)\n"
           "      --overwrite        replace pages that exist already (without it an\n"
           "                         existing page is an error and nothing is written)\n"
           "      --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "A file that cannot be read or is not one of kelvane-netcdf's is named with\n"
           "the cause on standard error and the pages are made from the rest; a file\n"
           "that lacks a field is named and its panels of that field are left out.\n"
           "\n"
           "Exit status: 0 done; 1 an input could not be read, no input gave a dwell, or a\n"
           "page could not be written (no page is then left half-written); 2 bad usage.\n";
}

std::string quicklook_version_text() { return std::string("kelvane-quicklook ") + kelvane_version + "\n"; }

}  // namespace kelvane
