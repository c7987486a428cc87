// The beam catalogue: one entry per distinct beam configuration of the wind
// records, with its time span and record count, and the numbering of the
// configurations once every record is known. Numbering is a pure function of
// the configurations and their time spans; where each record went, and
// writing the indices there, are the writer's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvane {

// Indices are written into a three-character field: 999 is the last that fits.
inline constexpr int beam_catalogue_limit = 1000;

struct beam_catalogue_entry {
    std::int16_t azimuth = 0;
    std::int16_t elevation = 0;  // whole degrees; 90 marks a vertical beam
    std::int32_t mode_parameter = 0;
    std::int32_t pulse_period_ns = 0;
    std::uint64_t first_seen = 0;
    std::uint64_t last_seen = 0;
    std::int32_t record_count = 0;
    // Set from the numbering once the walk is over.
    std::int16_t beam_index = 0;
    std::int32_t grouped = 0;
};

struct beam_catalogue {
    std::vector<beam_catalogue_entry> entries;  // entry count = entries.size()
};

// Finds or adds the entry of the configuration and counts the record in it;
// returns the entry's position, or -1 when the catalogue already holds
// beam_catalogue_limit configurations and this is a new one.
int find_or_add_beam_entry(beam_catalogue& catalogue, std::int16_t azimuth, std::int16_t elevation,
                           std::int32_t mode_parameter, std::int32_t pulse_period_ns,
                           std::uint64_t record_ticks);

struct beam_numbering {
    // The index of each entry, by the entry's position in the catalogue.
    std::vector<std::int16_t> beam_index;
    // Entry positions in the order of the sorted table (by mode parameter,
    // the pulse period's order within it as the sorts leave it): the order
    // in which a pass that writes the indices takes the entries.
    std::vector<int> order;
};

// Numbers the configurations: modes by ascending mode parameter; within a
// mode, groups of configurations in use together (spans that overlap the
// group's first member), each numbered with its oblique beams by azimuth and
// then its vertical beams by azimuth, from one counter shared by all groups.
// Only the four configuration values and the time spans are read.
beam_numbering number_beam_configurations(std::span<const beam_catalogue_entry> entries);

}  // namespace kelvane
