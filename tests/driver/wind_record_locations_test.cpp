// Where each wind record of a catalogue entry went: a slot per record the
// catalogue counts, filled with the wind file's name and the record's offset,
// the names kept by runs, and the release at the end.
#include "driver/wind_record_locations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/beam_write_back.h"
#include "walk/beam_catalogue.h"

namespace {

using kelvane::beam_catalogue;
using kelvane::wind_record_locations;

// Counts a record in the catalogue and opens its slot, as the wind writer does.
int count_record(beam_catalogue& catalogue, wind_record_locations& locations, std::int16_t azimuth,
                 std::uint64_t ticks, std::int16_t elevation = 66, std::int32_t mode_parameter = 1,
                 std::int32_t pulse_period_ns = 1000) {
    const int entry =
        kelvane::find_or_add_beam_entry(catalogue, azimuth, elevation, mode_parameter, pulse_period_ns, ticks);
    kelvane::open_wind_record_slot(locations, entry);
    return entry;
}

TEST(wind_record_locations, a_slot_is_opened_for_every_record_the_catalogue_counts) {
    beam_catalogue catalogue;
    wind_record_locations locations;
    EXPECT_EQ(count_record(catalogue, locations, 90, 500), 0);
    kelvane::record_wind_location(locations, 0, "abc24001.raw", 40);
    EXPECT_EQ(count_record(catalogue, locations, 91, 510), 1);
    EXPECT_EQ(count_record(catalogue, locations, 90, 520, 75), 2);
    EXPECT_EQ(count_record(catalogue, locations, 90, 300), 0);
    ASSERT_EQ(locations.entries.size(), catalogue.entries.size());
    for (std::size_t k = 0; k < catalogue.entries.size(); ++k) {
        EXPECT_EQ(locations.entries[k].offsets.size(), static_cast<std::size_t>(catalogue.entries[k].record_count));
    }

    const auto& entry = locations.entries[0];
    EXPECT_EQ(kelvane::record_file_name(entry, 0), "abc24001.raw");
    EXPECT_EQ(entry.offsets[0], 40);
    // The second slot was opened and never filled.
    EXPECT_EQ(kelvane::record_file_name(entry, 1), "");
    EXPECT_EQ(entry.offsets[1], 0);
    EXPECT_EQ(entry.file_runs.size(), 2u);
    EXPECT_EQ(locations.entries[2].file_runs.size(), 1u);
    EXPECT_EQ(kelvane::record_file_name(locations.entries[2], 0), "");
}

TEST(wind_record_locations, positions_the_table_cannot_hold_or_without_an_open_slot_are_left_alone) {
    wind_record_locations locations;
    kelvane::open_wind_record_slot(locations, -1);
    kelvane::open_wind_record_slot(locations, kelvane::beam_catalogue_limit);
    EXPECT_TRUE(locations.entries.empty());
    kelvane::record_wind_location(locations, 0, "none.raw", 1);
    EXPECT_TRUE(locations.entries.empty());

    // An entry opened before those before it: they are held with no slot.
    kelvane::open_wind_record_slot(locations, 2);
    ASSERT_EQ(locations.entries.size(), 3u);
    kelvane::record_wind_location(locations, 1, "none.raw", 1);
    EXPECT_TRUE(locations.entries[1].offsets.empty());
    EXPECT_TRUE(locations.entries[1].file_runs.empty());
    kelvane::record_wind_location(locations, 2, "abc24001.raw", 9);
    EXPECT_EQ(kelvane::record_file_name(locations.entries[2], 0), "abc24001.raw");
    EXPECT_EQ(locations.entries[2].offsets, std::vector<std::int64_t>{9});
    EXPECT_EQ(kelvane::record_file_name(locations.entries[1], 0), "");
}

TEST(wind_record_locations, record_wind_location_fills_the_last_slot) {
    beam_catalogue catalogue;
    wind_record_locations locations;
    count_record(catalogue, locations, 0, 1);
    kelvane::record_wind_location(locations, 0, "first.raw", 7);
    count_record(catalogue, locations, 0, 2);
    // Twelve characters, the longest wind file name, with its terminator.
    kelvane::record_wind_location(locations, 0, "xyz99365.raw", -5);
    const auto& entry = locations.entries[0];
    EXPECT_EQ(kelvane::record_file_name(entry, 0), "first.raw");
    EXPECT_EQ(entry.offsets[0], 7);
    EXPECT_EQ(kelvane::record_file_name(entry, 1), "xyz99365.raw");
    EXPECT_EQ(entry.file_runs.back().file_name[12], '\0');
    EXPECT_EQ(entry.offsets[1], -5);  // widened with its sign

    // A name too long for the buffer is cut, never written past it.
    count_record(catalogue, locations, 0, 3);
    kelvane::record_wind_location(locations, 0, "abcdefghijklmnopq", 9);
    EXPECT_EQ(kelvane::record_file_name(locations.entries[0], 2), "abcdefghijkl");
    // A wind file grown past 4 GiB over the years keeps its offsets whole.
    count_record(catalogue, locations, 0, 4);
    kelvane::record_wind_location(locations, 0, "xyz99365.raw", std::int64_t{5} << 30);
    EXPECT_EQ(locations.entries[0].offsets[3], std::int64_t{5} << 30);
    // A position outside the table is ignored.
    kelvane::record_wind_location(locations, 5, "none.raw", 1);
    kelvane::record_wind_location(locations, -1, "none.raw", 1);
    EXPECT_EQ(locations.entries.size(), 1u);
    EXPECT_EQ(locations.entries[0].offsets.size(), 4u);
}

// The files of an entry's records are kept by runs: a run per change of
// file, slots never filled between filled ones, a name given again to the
// slot just filled, and a day of records in one file taking one run.
TEST(wind_record_locations, each_record_keeps_its_file_whatever_runs_the_names_form) {
    beam_catalogue catalogue;
    wind_record_locations locations;
    const std::vector<std::string> names = {"a01.raw", "a01.raw", "", "a01.raw", "b02.raw", "b02.raw", "", "",
                                            "a01.raw", "c03.raw"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        count_record(catalogue, locations, 0, k);
        // An empty name stands for a slot the writer never fills.
        if (!names[k].empty()) kelvane::record_wind_location(locations, 0, names[k], 100 * k);
    }
    // The slot just filled is named again: only it changes.
    kelvane::record_wind_location(locations, 0, "d04.raw", 901);
    std::vector<std::string> expected = names;
    expected.back() = "d04.raw";
    const auto& entry = locations.entries[0];
    ASSERT_EQ(entry.offsets.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(kelvane::record_file_name(entry, k), expected[k]) << k;
        EXPECT_EQ(entry.offsets[k], names[k].empty() ? 0 : (k + 1 == names.size() ? 901 : 100 * k)) << k;
    }
    EXPECT_EQ(entry.file_runs.size(), 7u);  // a, -, a, b, -, a, d

    beam_catalogue day_catalogue;
    wind_record_locations day;
    for (int k = 0; k < 20000; ++k) {
        count_record(day_catalogue, day, 0, static_cast<std::uint64_t>(k));
        kelvane::record_wind_location(day, 0, k < 15000 ? "kes03045.raw" : "kes03046.raw", 4000 * k);
    }
    EXPECT_EQ(day.entries[0].file_runs.size(), 2u);
    EXPECT_EQ(kelvane::record_file_name(day.entries[0], 14999), "kes03045.raw");
    EXPECT_EQ(kelvane::record_file_name(day.entries[0], 15000), "kes03046.raw");
}

TEST(wind_record_locations, free_releases_the_lists_of_the_first_count_entries) {
    beam_catalogue catalogue;
    wind_record_locations locations;
    for (std::int16_t beam = 0; beam < 3; ++beam) {
        count_record(catalogue, locations, beam, 1);
        count_record(catalogue, locations, beam, 2);
    }
    kelvane::free_wind_record_locations(locations, 0);
    kelvane::free_wind_record_locations(locations, -4);
    for (const auto& entry : locations.entries) EXPECT_EQ(entry.offsets.size(), 2u);

    kelvane::free_wind_record_locations(locations, 2);
    EXPECT_TRUE(locations.entries[0].offsets.empty());
    EXPECT_TRUE(locations.entries[0].file_runs.empty());
    EXPECT_TRUE(locations.entries[1].offsets.empty());
    EXPECT_EQ(locations.entries[2].offsets.size(), 2u);
    EXPECT_EQ(locations.entries[2].file_runs.size(), 1u);  // two slots never filled

    // More than the table holds, and a second release, are harmless.
    kelvane::free_wind_record_locations(locations, 50);
    kelvane::free_wind_record_locations(locations, 3);
    EXPECT_TRUE(locations.entries[2].offsets.empty());
    // A released entry takes no location, and a pass after the release writes
    // nothing and does not read past the lists.
    kelvane::record_wind_location(locations, 0, "none.raw", 1);
    EXPECT_TRUE(locations.entries[0].offsets.empty());
    EXPECT_EQ(kelvane::assign_beam_indices(catalogue, locations).result,
              kelvane::beam_write_back_result::outcome::ok);
}

}  // namespace
