/*
 * Reads a comma-separated table of station positions and takes from it the coordinates that the
 * options leave unset. read_station_table loads the whole file and hands it to
 * parse_station_table, which stops at the first bad line with an error naming path and line.
 * key_of makes the keys both when the table is built and when find_station searches it, so both
 * sides must keep the same normalisation.
 */
#include "netcdf/station_table.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvane {

namespace {

// The result is a view into text, which must outlive it. Stripping '\r' lets files with CRLF line
// ends parse like the others.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string key_of(std::string_view site_name) {
    std::string key(trimmed(site_name));
    // Folds ASCII letters only, whatever the locale. Inner spaces still count: " Site A" matches
    // "SITE A" but not "SiteA".
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Empty fields are kept, so "a,,b" gives three and a trailing comma adds one. Quotes have no
// special meaning, so a site name cannot hold a comma.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = line.find(',', from);
        fields.push_back(trimmed(line.substr(from, comma == std::string_view::npos ? line.npos : comma - from)));
        if (comma == std::string_view::npos) return fields;
        from = comma + 1;
    }
}

bool parse_number(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Requiring end == last turns down trailing text such as "12.5N"; isfinite turns down "nan"
    // and "inf", which from_chars accepts.
    return ec == std::errc() && end == last && first != last && std::isfinite(value);
}

[[noreturn]] void fail(const std::string& path, std::size_t line, const std::string& what) {
    throw station_table_error{path + ":" + std::to_string(line) + ": " + what};
}

}  // namespace

station_table parse_station_table(std::string_view text, const std::string& path) {
    station_table table;
    table.path = path;
    std::vector<std::size_t> lines_of_entries;
    bool header_seen = false;
    std::size_t number = 0;
    for (std::size_t from = 0; from < text.size();) {
        // On a last line without a newline find gives npos, which min turns into the end of the
        // text.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = trimmed(text.substr(from, end - from));
        from = end + 1;
        // Blank and comment lines count too, so that reported line numbers match the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string_view> fields = fields_of(line);
        if (fields.size() != 4)
            fail(path, number,
                 "expected 4 fields (site_name,latitude,longitude,altitude), found " + std::to_string(fields.size()));
        double values[3] = {};
        const char* names[3] = {"latitude", "longitude", "altitude"};
        if (!header_seen) {
            // The header line names the fields; a first line that holds a
            // position is a station whose header line is missing.
            header_seen = true;
            if (!parse_number(fields[1], values[0])) continue;
            fail(path, number, "the first line must be the header line site_name,latitude,longitude,altitude");
        }
        if (fields[0].empty()) fail(path, number, "the site name is empty");
        for (int k = 0; k < 3; ++k)
            if (!parse_number(fields[static_cast<std::size_t>(k) + 1], values[k]))
                fail(path, number,
                     std::string("the ") + names[k] + " '" + std::string(fields[static_cast<std::size_t>(k) + 1]) +
                         "' is not a number");
        if (values[0] < -90 || values[0] > 90) fail(path, number, "the latitude must lie between -90 and 90");
        // The range covers both -180 to 180 and 0 to 360. The value is stored as given: 270 is not
        // turned into -90.
        if (values[1] < -180 || values[1] > 360) fail(path, number, "the longitude must lie between -180 and 360");
        station_entry entry{key_of(fields[0]), {values[0], values[1], values[2]}};
        for (std::size_t k = 0; k < table.entries.size(); ++k)
            if (table.entries[k].key == entry.key)
                fail(path, number,
                     "the site '" + std::string(fields[0]) + "' is listed already on line " +
                         std::to_string(lines_of_entries[k]));
        table.entries.push_back(std::move(entry));
        lines_of_entries.push_back(number);
    }
    return table;
}

station_table read_station_table(const std::string& path) {
    std::error_code ec;
    // On Linux a folder can be opened as a stream and fails only when read, so it is caught here
    // with a clear message.
    if (std::filesystem::is_directory(path, ec))
        throw station_table_error{path + ": cannot read the stations file: it is a folder"};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw station_table_error{path + ": cannot read the stations file: " + std::strerror(errno)};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw station_table_error{path + ": cannot read the stations file"};
    return parse_station_table(text.str(), path);
}

const station_position* find_station(const station_table& table, std::string_view site_name) {
    const std::string key = key_of(site_name);
    for (const station_entry& entry : table.entries)
        if (entry.key == key) return &entry.position;
    return nullptr;
}

// Each coordinate is settled by itself: with only an altitude of 120 in the options and 45, 10,
// 300 in the table, the result is 45, 10, 120. Without a table or a matching entry, unset
// coordinates stay unset.
station_position position_of_site(const station_position& options, const station_table* table,
                                  std::string_view site_name) {
    station_position position = options;
    const station_position* listed = table != nullptr ? find_station(*table, site_name) : nullptr;
    if (listed != nullptr) {
        if (!position.latitude) position.latitude = listed->latitude;
        if (!position.longitude) position.longitude = listed->longitude;
        if (!position.altitude) position.altitude = listed->altitude;
    }
    return position;
}

}  // namespace kelvane
