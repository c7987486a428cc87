// The stations file of kelvane-netcdf: the position of each site, read from
// a CSV file (site_name,latitude,longitude,altitude after a header line;
// '#' comment lines and blank lines allowed), looked up by the site name as
// the header block stores it, without regard to letter case or the blanks
// around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// A position; what is not known is left empty.
struct station_position {
    std::optional<double> latitude;   // degrees north
    std::optional<double> longitude;  // degrees east
    std::optional<double> altitude;   // metres above mean sea level
};

struct station_entry {
    std::string key;  // the site name lower-cased, blanks around it removed
    station_position position;
};

struct station_table {
    std::string path;  // as given, for messages
    std::vector<station_entry> entries;
};

// What went wrong reading a stations file, with the file and line named.
struct station_table_error {
    std::string message;
};

// Parses the text of a stations file; path is only for the messages.
// Throws station_table_error on a line that is not a station (wrong field
// count, a number that does not parse, a latitude outside -90..90, a
// longitude outside -180..360) and on a site listed twice.
station_table parse_station_table(std::string_view text, const std::string& path);

// Reads and parses the file. Throws station_table_error, also when the file
// cannot be read.
station_table read_station_table(const std::string& path);

// The site's entry, or nullptr when the table does not list it.
const station_position* find_station(const station_table& table, std::string_view site_name);

// The position written for a site: each value given on the command line,
// else the table's, else none.
station_position position_of_site(const station_position& options, const station_table* table,
                                  std::string_view site_name);

}  // namespace kelvane
