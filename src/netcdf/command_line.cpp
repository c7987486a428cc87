// Options may stand before, between and after the data files; "--" ends the
// options, so a data file whose name begins with '-' can still be given.
#include "netcdf/command_line.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/program_version.h"

namespace kelvane {

namespace {

// The whole text must be one finite number: "12.5" and "1e3" pass, while "12x", "12 " and an empty
// text do not. std::from_chars ignores the locale, so the decimal sign is a point everywhere. On
// failure value may already have been overwritten ("12x" leaves 12 in it), so callers use it only
// after true.
bool parse_number(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a leading minus but not a leading plus, so the plus is stepped over
    // here: "+12.5" gives 12.5. A lone "+" leaves nothing to read and fails.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The isfinite test is needed because std::from_chars reads "inf" and "nan" as numbers.
    return ec == std::errc() && end == last && first != last && std::isfinite(value);
}

// Reads one whole decimal integer from 0 to 9. Unlike parse_number it takes no leading plus. An
// out-of-range number such as 12 is stored in value before the false comes back.
bool parse_level(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last && value >= 0 && value <= 9;
}

// Options that take a value accept it as the next argument or after '='.
bool takes_value(const std::string& name) {
    // Each name listed here reaches the option chain of parse_command_line with a value set, which
    // is why its branches read *value without a test. A new option with a value must be added here
    // as well as there. --winds is absent because its value is optional and it is handled earlier.
    return name == "-o" || name == "--output" || name == "--latitude" || name == "--longitude" ||
           name == "--altitude" || name == "--institution" || name == "--deflate" || name == "--stations" ||
           name == "--consensus-window" || name == "--consensus-fraction" || name == "--velocity-positive";
}

// --winds takes its minutes only after '=': without, the period is 30 minutes.
constexpr int default_winds_minutes = 30;

// Periods must fill the day exactly: 45 passes (1440 = 32 * 45), 50 fails (remainder 40), and
// anything above 1440 fails because 1440 itself is the remainder.
bool parse_minutes(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // value > 0 stands before the modulo, so a 0 never becomes a divisor.
    return ec == std::errc() && end == last && first != last && value > 0 && 1440 % value == 0;
}

// Builds a fresh result, so the options gathered before the error are dropped and the caller gets
// only the defaults with the message.
command_line_result usage_error(std::string message) {
    command_line_result result;
    result.what = command_line_result::action::usage_error;
    result.error = std::move(message);
    return result;
}

}  // namespace

// Goes once through the arguments from left to right and stops at the first error. An option given
// twice keeps its last value, while data files add up in the order given. The action stays run
// unless help, version or an error replaces it.
command_line_result parse_command_line(const std::vector<std::string>& args) {
    command_line_result result;
    netcdf_options& o = result.options;
    bool options_ended = false;
    int minutes_value = 0;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // An empty argument and a lone "-" count as data files. Once the options have ended
        // everything does, even a second "--".
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            o.data_files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only names with two dashes are split, and at the first '=': "--institution=A=B" gives
        // the value "A=B". "-o=dir" stays whole and ends as an unknown option. An empty text after
        // '=' still counts as a value given.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Handled before takes_value so that the next argument is never consumed: in "--winds 60"
        // the 60 becomes a data file.
        if (name == "--winds") {
            if (value && !parse_minutes(*value, minutes_value))
                return usage_error("'--winds' needs whole minutes that divide the day (1, 2, ... 30, 60, ... 1440), "
                                   "not '" + *value + "'");
            o.winds_minutes = value ? minutes_value : default_winds_minutes;
            continue;
        }
        if (takes_value(name)) {
            if (!value) {
                if (k + 1 >= args.size()) return usage_error("option '" + name + "' needs a value");
                // The next argument is taken whatever it looks like, which lets "--latitude -33.5"
                // work. Advancing k keeps the loop from reading it again as an option or a data
                // file.
                value = args[++k];
            }
        } else if (value) {
            return usage_error("option '" + name + "' takes no value");
        }

        if (name == "--help" || name == "-h") {
            // Returns at once, so later arguments are not checked and no data file is needed. An
            // error in an earlier argument has already won.
            result.what = command_line_result::action::help;
            return result;
        } else if (name == "--version") {
            result.what = command_line_result::action::version;
            return result;
        } else if (name == "-o" || name == "--output") {
            if (value->empty()) return usage_error("the output folder given with '" + name + "' is empty");
            o.output_dir = *value;
        } else if (name == "--spectra") {
            o.spectra = true;
        } else if (name == "--overwrite") {
            o.overwrite = true;
        } else if (name == "-q" || name == "--quiet") {
            o.quiet = true;
        } else if (name == "--strict") {
            o.strict = true;
        } else if (name == "--stations") {
            if (value->empty()) return usage_error("the stations file given with '--stations' is empty");
            o.stations_file = *value;
        } else if (name == "--institution") {
            o.institution = *value;
        } else if (name == "--deflate") {
            // The level is parsed straight into the options. A refused number left there does no
            // harm, since usage_error returns a new result.
            if (!parse_level(*value, o.deflate_level))
                return usage_error("'--deflate' needs a level from 0 to 9, not '" + *value + "'");
        } else if (name == "--latitude" || name == "--longitude" || name == "--altitude") {
            double number = 0;
            // Refusing NaN here matters for the range tests below: both comparisons would be false
            // for it and let it through.
            if (!parse_number(*value, number))
                return usage_error("'" + name + "' needs a number, not '" + *value + "'");
            if (name == "--latitude") {
                if (number < -90 || number > 90) return usage_error("'--latitude' must lie between -90 and 90");
                o.latitude = number;
            } else if (name == "--longitude") {
                // Both usual ranges are accepted, -180 to 180 and 0 to 360, and the number is kept
                // as given: 190 is not turned into -170.
                if (number < -180 || number > 360) return usage_error("'--longitude' must lie between -180 and 360");
                o.longitude = number;
            } else {
                // Any finite altitude is accepted, including a negative one for a site below sea
                // level.
                o.altitude = number;
            }
        } else if (name == "--consensus-window") {
            double number = 0;
            if (!parse_number(*value, number) || number < 0)
                return usage_error("'--consensus-window' needs a speed of 0 m/s or more, not '" + *value + "'");
            o.consensus_window = number;
        } else if (name == "--consensus-fraction") {
            double number = 0;
            // A share of 0 is refused and 1 is allowed, which asks for every dwell of the beam in
            // the period.
            if (!parse_number(*value, number) || number <= 0 || number > 1)
                return usage_error("'--consensus-fraction' needs a number above 0 and at most 1, not '" + *value + "'");
            o.consensus_fraction = number;
        } else if (name == "--velocity-positive") {
            if (*value != "away" && *value != "toward")
                return usage_error("'--velocity-positive' needs 'away' or 'toward', not '" + *value + "'");
            // Assigned both ways, so a later "away" undoes an earlier "toward".
            o.velocity_toward = *value == "toward";
        } else {
            return usage_error("unknown option '" + name + "'");
        }
    }
    // Checked only after the loop, since data files may follow the last option.
    if (o.data_files.empty()) return usage_error("no data file given");
    return result;
}

std::string help_text() {
    // The defaults named in this text are written by hand. They must be changed together with the
    // initial values in netcdf_options and with default_winds_minutes.
    return "Usage: kelvane-netcdf [OPTION]... DATAFILE...\n"
           "Write the dwells of profiler data files (dYYJJJx.mom, dYYJJJx.spc) as CF-1.8\n"
           "NetCDF-4 files, one per site, UTC day, kind (wind or rass) and mode:\n"
           "  <site>_<YYYYMMDD>_<wind|rass>_m<mode>.nc\n"
           "Each data file's header file (hYYJJJx.mom, hYYJJJx.spc) is read from beside it.\n"
           "Several data files are merged into one set of outputs, in the order given.\n"
           "The converter's text files (.raw, .rat, in any letter case) are read as well,\n"
           "to the printed precision; a record whose whole text repeats an earlier one of\n"
           "its file is dropped; a line that cannot be read is reported with its line\n"
           "number, its record skipped, and the run ends with status 1 after writing\n"
           "what it could.\n"
           "\n"
           "  -o, --output DIR     write the files into DIR (default: the current folder;\n"
           "                       created if missing)\n"
           "      --spectra        also write the spectra of .spc files\n"
           "      --overwrite      replace outputs that exist already (without it an\n"
           "                       existing output is an error and nothing is written)\n"
           "      --latitude DEG   the site's latitude, degrees north\n"
           "      --longitude DEG  the site's longitude, degrees east\n"
           "      --altitude M     the site's altitude, metres above mean sea level\n"
           "      --stations FILE  the position of each site, from a CSV file with the\n"
           "                       header line site_name,latitude,longitude,altitude,\n"
           "                       then one line per site (names matched without regard\n"
           "                       to case or surrounding blanks; '#' starts a comment\n"
           "                       line); --latitude, --longitude and --altitude\n"
           "                       override it for every site\n"
           "      --institution TEXT  the institution attribute of every file\n"
           "      --deflate N      compression level 0 (none) to 9 (default 1)\n"
           "      --winds[=MINUTES]  also write the consensus winds of each wind mode,\n"
           "                       one profile per period of MINUTES (default 30; it\n"
           "                       must divide the day), periods aligned to the UTC\n"
           "                       day: <site>_<YYYYMMDD>_winds_m<mode>.nc\n"
           "      --consensus-window M_PER_S  widest spread of a consensus set\n"
           "                       (default 2.0)\n"
           "      --consensus-fraction F  share of a period's dwells of a beam that\n"
           "                       the consensus set must hold (default 0.6)\n"
           "      --velocity-positive away|toward  sign of the stored radial\n"
           "                       velocities (default away: positive moves away from\n"
           "                       the radar, upward on the vertical beam)\n"
           "  -q, --quiet          no progress bar and no warnings\n"
           "      --strict         any warning about an input or an output fails the run\n"
           "                       (status 1, nothing written)\n"
           "      --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "A damaged data file keeps every record that can be read: the reader's messages\n"
           "about it (a header block that cannot be read, a file that ends inside a\n"
           "record, ...) are warnings, on standard error and in the input_warnings\n"
           "attribute of each file the input gave dwells.\n"
           "\n"
           "Exit status: 0 done; 1 an input could not be opened or gave no record, an\n"
           "output could not be created or written, or a warning with --strict (no output\n"
           "is then left under its final name); 2 bad usage.\n";
}

std::string version_text() { return std::string("kelvane-netcdf ") + kelvane_version + "\n"; }

}  // namespace kelvane
