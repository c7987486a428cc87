// The beam catalogue's entries: one per configuration, with its time span and
// record count, up to the limit of the three-character index field.
#include "walk/beam_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using kelvane::beam_catalogue;

TEST(beam_catalogue, find_or_add_keeps_one_entry_per_configuration_and_counts_its_records) {
    beam_catalogue catalogue;
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 90, 66, 2, 700, 500), 0);
    // Each of the four values tells configurations apart.
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 91, 66, 2, 700, 510), 1);
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 90, 75, 2, 700, 520), 2);
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 90, 66, 3, 700, 530), 3);
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 90, 66, 2, 701, 540), 4);
    // An earlier record time still becomes last_seen.
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 90, 66, 2, 700, 300), 0);
    ASSERT_EQ(catalogue.entries.size(), 5u);

    const auto& entry = catalogue.entries[0];
    EXPECT_EQ(entry.first_seen, 500u);
    EXPECT_EQ(entry.last_seen, 300u);
    EXPECT_EQ(entry.record_count, 2);
    EXPECT_EQ(entry.beam_index, 0);
    EXPECT_EQ(entry.grouped, 0);

    const auto& added = catalogue.entries[4];
    EXPECT_EQ(added.azimuth, 90);
    EXPECT_EQ(added.elevation, 66);
    EXPECT_EQ(added.mode_parameter, 2);
    EXPECT_EQ(added.pulse_period_ns, 701);
    EXPECT_EQ(added.first_seen, 540u);
    EXPECT_EQ(added.last_seen, 540u);
    EXPECT_EQ(added.record_count, 1);
}

TEST(beam_catalogue, a_new_configuration_beyond_the_limit_is_refused_and_a_known_one_still_counted) {
    beam_catalogue catalogue;
    for (int beam = 0; beam < kelvane::beam_catalogue_limit; ++beam) {
        ASSERT_EQ(kelvane::find_or_add_beam_entry(catalogue, static_cast<std::int16_t>(beam), 66, 1, 1000, 100), beam);
    }
    ASSERT_EQ(catalogue.entries.size(), 1000u);
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 1000, 66, 1, 1000, 150), -1);
    EXPECT_EQ(catalogue.entries.size(), 1000u);
    // A known configuration still finds its entry when the table is full.
    EXPECT_EQ(kelvane::find_or_add_beam_entry(catalogue, 999, 66, 1, 1000, 200), 999);
    EXPECT_EQ(catalogue.entries[999].record_count, 2);
    EXPECT_EQ(catalogue.entries[999].last_seen, 200u);
    EXPECT_EQ(catalogue.entries.size(), 1000u);
    // The refused record left no trace in any entry.
    for (int beam = 0; beam < 999; ++beam) {
        const auto& entry = catalogue.entries[static_cast<std::size_t>(beam)];
        EXPECT_EQ(entry.record_count, 1) << beam;
        EXPECT_EQ(entry.last_seen, 100u) << beam;
    }
}

}  // namespace
