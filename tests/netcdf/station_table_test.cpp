/*
 * Tests the table of station positions from its text to the position used for a site. Most cases
 * parse text held in memory, where the path argument serves as the table's label and the start of
 * error messages; the last test reads real paths. Lookups go through find_station, and
 * position_of_site then merges a table entry with values given on the command line.
 */
#include "netcdf/station_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using kelvane::find_station;
using kelvane::parse_station_table;
using kelvane::position_of_site;
using kelvane::station_position;
using kelvane::station_table;
using kelvane::station_table_error;

// The message of the error the text gives, or "" when it parses.
std::string error_of(const std::string& text) {
    // Only station_table_error is caught, so an exception of another type fails the test. Text
    // that is wrongly accepted gives "", which matches none of the expected messages below.
    try {
        parse_station_table(text, "st.csv");
    } catch (const station_table_error& e) {
        return e.message;
    }
    return "";
}

TEST(StationTable, ParsesStationsBetweenCommentsBlankLinesAndBlanks) {
    // The text mixes CR LF and LF line ends and leaves the last line without one. The Edge line
    // sits on the inclusive limits: latitude 90 and longitude -180.
    const station_table table = parse_station_table(
        "# positions of the network\r\n"
        "site_name,latitude,longitude,altitude\r\n"
        "\n"
        "  Kestrel Ridge , 40.5,-104.75, 1580\n"
        "   # Harrow Flats moved in 2004\n"
        "Harrow Flats,-12.25,+350,-3.5\n"
        "Edge,90,-180,0",
        "st.csv");
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.path, "st.csv");
    const station_position* kestrel = find_station(table, "kestrel ridge   ");
    ASSERT_NE(kestrel, nullptr);
    // Exact comparison works here because 40.5 and -104.75 have exact binary forms.
    EXPECT_EQ(kestrel->latitude, 40.5);
    EXPECT_EQ(kestrel->longitude, -104.75);
    EXPECT_EQ(kestrel->altitude, 1580.0);
    const station_position* harrow = find_station(table, " HARROW FLATS");
    ASSERT_NE(harrow, nullptr);
    // A longitude above 180 is kept as written: +350 stays 350 and is not turned into -10.
    EXPECT_EQ(harrow->longitude, 350.0);
    EXPECT_EQ(harrow->altitude, -3.5);
    EXPECT_NE(find_station(table, "edge"), nullptr);
    // Blanks inside a name count, and so does every other character.
    EXPECT_EQ(find_station(table, "KestrelRidge"), nullptr);
    EXPECT_EQ(find_station(table, "Kestrel-Ridge"), nullptr);
    EXPECT_EQ(find_station(table, ""), nullptr);
    // A table of only its header, or nothing at all, lists no site.
    EXPECT_TRUE(parse_station_table("site_name,latitude,longitude,altitude\n", "x").entries.empty());
    EXPECT_TRUE(parse_station_table("", "x").entries.empty());
}

TEST(StationTable, AMalformedLineIsAnErrorNamingTheFileAndLine) {
    const std::string header = "site_name,latitude,longitude,altitude\n";
    struct bad_case {
        std::string text;
        std::string message;
    };
    // Line numbers count every line of the text, blank and comment lines too: with the header on
    // 1, a blank on 2 and '# c' on 3, the bad line is 4.
    const std::vector<bad_case> cases = {
        {header + "A,1,2\n", "st.csv:2: expected 4 fields (site_name,latitude,longitude,altitude), found 3"},
        {header + "\n# c\nA,1,2,3,4\n", "st.csv:4: expected 4 fields"},
        {"site_name,latitude\n", "st.csv:1: expected 4 fields"},
        {header + "A,north,2,3\n", "st.csv:2: the latitude 'north' is not a number"},
        {header + "A,1,2e,3\n", "st.csv:2: the longitude '2e' is not a number"},
        {header + "A,1,2,\n", "st.csv:2: the altitude '' is not a number"},
        {header + "A,1,2,nan\n", "st.csv:2: the altitude 'nan' is not a number"},
        {header + "A,1,2,3 m\n", "st.csv:2: the altitude '3 m' is not a number"},
        {header + "A,90.001,2,3\n", "st.csv:2: the latitude must lie between -90 and 90"},
        {header + "A,-91,2,3\n", "st.csv:2: the latitude must lie between -90 and 90"},
        {header + "A,1,360.5,3\n", "st.csv:2: the longitude must lie between -180 and 360"},
        {header + "A,1,-180.5,3\n", "st.csv:2: the longitude must lie between -180 and 360"},
        {header + " ,1,2,3\n", "st.csv:2: the site name is empty"},
        {header + "Kestrel Ridge,1,2,3\nB,1,2,3\n kestrel ridge,4,5,6\n",
         "st.csv:4: the site 'kestrel ridge' is listed already on line 2"},
        // The header line left out: its first station would be taken for it.
        {"Kestrel Ridge,1,2,3\n", "st.csv:1: the first line must be the header line"},
    };
    for (const bad_case& c : cases) {
        const std::string message = error_of(c.text);
        // Only the start of the message is compared, so a case may leave out the tail, as the
        // shorter 'expected 4 fields' ones do.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.text;
    }
}

TEST(StationTable, CommandLineValuesOverrideTheTableOneByOne) {
    const station_table table =
        parse_station_table("site_name,latitude,longitude,altitude\nKestrel Ridge,40.5,-104.75,1580\n", "st.csv");
    // A default station_position has no value in any field, so all three must come from the table.
    const station_position none;
    const station_position from_table = position_of_site(none, &table, "KESTREL RIDGE");
    EXPECT_EQ(from_table.latitude, 40.5);
    EXPECT_EQ(from_table.longitude, -104.75);
    EXPECT_EQ(from_table.altitude, 1580.0);

    // The fields are latitude, longitude, altitude in that order. Only the altitude is given, so
    // 12 replaces the table's 1580 while the latitude stays 40.5.
    const station_position altitude_only{std::nullopt, std::nullopt, 12.0};
    const station_position mixed = position_of_site(altitude_only, &table, "Kestrel Ridge");
    EXPECT_EQ(mixed.latitude, 40.5);
    EXPECT_EQ(mixed.altitude, 12.0);

    // A site missing from the table is no error: the given altitude survives and the other two
    // fields stay empty.
    const station_position unlisted = position_of_site(altitude_only, &table, "Harrow Flats");
    EXPECT_FALSE(unlisted.latitude.has_value());
    EXPECT_FALSE(unlisted.longitude.has_value());
    EXPECT_EQ(unlisted.altitude, 12.0);
    // A null table pointer means that no stations file was given, and must not be dereferenced.
    EXPECT_FALSE(position_of_site(none, nullptr, "Kestrel Ridge").latitude.has_value());
}

TEST(StationTable, AFileThatCannotBeReadIsNamed) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kelvane-station-table-test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "st.csv").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(path) << "site_name,latitude,longitude,altitude\nKestrel Ridge,1,2,3\n";
    EXPECT_EQ(kelvane::read_station_table(path).entries.size(), 1u);
    // The folder itself is the second case, since on Linux opening a folder for reading can
    // succeed and only the read then fails.
    for (const std::string& unreadable : {(dir / "missing.csv").string(), dir.string()}) {
        try {
            kelvane::read_station_table(unreadable);
            // Reached only when no exception came. It does not end the test, so the other path and
            // the clean-up still run.
            ADD_FAILURE() << unreadable;
        } catch (const station_table_error& e) {
            // A result of 0 from rfind at position 0 means the message starts with this text; the
            // reason after it is left unchecked.
            EXPECT_EQ(e.message.rfind(unreadable + ": cannot read the stations file: ", 0), 0u) << e.message;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
