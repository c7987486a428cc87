// Beam numbering as a function of the configurations and their time spans
// alone: no file is touched, the catalogue is left as it was, and the
// write-back order is the sorted table's.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "walk/beam_catalogue.h"

namespace {

using kelvane::beam_catalogue;

struct config {
    std::int16_t azimuth;
    std::int16_t elevation;
    std::int32_t mode_parameter;
    std::int32_t pulse_period_ns;
    std::uint64_t first_seen;
    std::uint64_t last_seen;
    std::int16_t expected_index;
};

beam_catalogue catalogue_of(const std::vector<config>& configs) {
    beam_catalogue catalogue;
    for (const config& c : configs) {
        const int entry = kelvane::find_or_add_beam_entry(catalogue, c.azimuth, c.elevation, c.mode_parameter,
                                                          c.pulse_period_ns, c.first_seen);
        EXPECT_GE(entry, 0);
        if (c.last_seen != c.first_seen)
            kelvane::find_or_add_beam_entry(catalogue, c.azimuth, c.elevation, c.mode_parameter, c.pulse_period_ns,
                                            c.last_seen);
    }
    return catalogue;
}

// A day like the sample's, entries arriving in the radar's beam order: a low
// mode (400) all day, a high mode (700) in the morning and (1000) in the
// afternoon, each with four oblique beams and a vertical one. The high
// modes' spans do not overlap, but they differ in mode parameter anyway.
TEST(beam_numbering, modes_by_parameter_oblique_beams_by_azimuth_then_the_vertical_beam) {
    const std::vector<config> configs = {
        {0, 66, 400, 700, 10, 90, 0},      {90, 66, 400, 700, 11, 91, 1},    {180, 66, 400, 700, 12, 92, 2},
        {270, 66, 400, 700, 13, 93, 3},    {0, 90, 400, 700, 14, 94, 4},     {270, 66, 700, 1700, 15, 45, 8},
        {180, 66, 700, 1700, 16, 46, 7},   {90, 66, 700, 1700, 17, 47, 6},   {0, 66, 700, 1700, 18, 48, 5},
        {0, 90, 700, 1700, 19, 49, 9},     {0, 90, 1000, 2700, 50, 99, 14},  {0, 66, 1000, 2700, 51, 95, 10},
        {90, 66, 1000, 2700, 52, 96, 11},  {180, 66, 1000, 2700, 53, 97, 12}, {270, 66, 1000, 2700, 54, 98, 13},
    };
    const beam_catalogue catalogue = catalogue_of(configs);
    const beam_catalogue before = catalogue;

    const kelvane::beam_numbering numbering = kelvane::number_beam_configurations(catalogue.entries);
    ASSERT_EQ(numbering.beam_index.size(), configs.size());
    for (std::size_t k = 0; k < configs.size(); ++k)
        EXPECT_EQ(numbering.beam_index[k], configs[k].expected_index) << "entry " << k;

    // The order names every entry once, modes by ascending parameter.
    ASSERT_EQ(numbering.order.size(), configs.size());
    std::vector<int> seen(configs.size(), 0);
    std::int32_t previous_mode = -1;
    for (const int position : numbering.order) {
        ASSERT_GE(position, 0);
        ASSERT_LT(static_cast<std::size_t>(position), configs.size());
        ++seen[static_cast<std::size_t>(position)];
        EXPECT_GE(configs[static_cast<std::size_t>(position)].mode_parameter, previous_mode);
        previous_mode = configs[static_cast<std::size_t>(position)].mode_parameter;
    }
    EXPECT_EQ(seen, std::vector<int>(configs.size(), 1));

    // Nothing of the catalogue moved or changed, and a second call agrees.
    ASSERT_EQ(catalogue.entries.size(), before.entries.size());
    for (std::size_t k = 0; k < catalogue.entries.size(); ++k) {
        const auto& entry = catalogue.entries[k];
        const auto& was = before.entries[k];
        EXPECT_EQ(entry.azimuth, was.azimuth);
        EXPECT_EQ(entry.elevation, was.elevation);
        EXPECT_EQ(entry.mode_parameter, was.mode_parameter);
        EXPECT_EQ(entry.pulse_period_ns, was.pulse_period_ns);
        EXPECT_EQ(entry.first_seen, was.first_seen);
        EXPECT_EQ(entry.last_seen, was.last_seen);
        EXPECT_EQ(entry.record_count, was.record_count);
        EXPECT_EQ(entry.beam_index, 0);
        EXPECT_EQ(entry.grouped, 0);
    }
    const kelvane::beam_numbering again = kelvane::number_beam_configurations(catalogue.entries);
    EXPECT_EQ(again.beam_index, numbering.beam_index);
    EXPECT_EQ(again.order, numbering.order);
}

// One mode whose vertical beam ran only in the morning: it forms a group of
// its own. Groups are numbered in the table order of their first members,
// not in time, so the afternoon's obliques come first.
TEST(beam_numbering, spans_apart_in_one_mode_make_groups_numbered_one_after_the_other) {
    const std::vector<config> configs = {
        {90, 66, 400, 700, 60, 90, 1}, {0, 66, 400, 700, 61, 91, 0}, {0, 90, 400, 700, 10, 40, 2},
    };
    const kelvane::beam_numbering numbering = kelvane::number_beam_configurations(catalogue_of(configs).entries);
    for (std::size_t k = 0; k < configs.size(); ++k)
        EXPECT_EQ(numbering.beam_index[k], configs[k].expected_index) << "entry " << k;
}

TEST(beam_numbering, an_empty_catalogue_has_no_indices) {
    const kelvane::beam_numbering numbering = kelvane::number_beam_configurations({});
    EXPECT_TRUE(numbering.beam_index.empty());
    EXPECT_TRUE(numbering.order.empty());
}

}  // namespace
