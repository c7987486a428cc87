/*
 * Files each dwell's velocities as one more row in a flat array per period and beam, so row d of a
 * beam with G gates starts at d x G. Keeping a dwell first settles whether its time stamp is new,
 * then finds or adds its beam, and then opens its period. The beam list is shared by the periods
 * and only grows here, so an index into it stays good, while a period's own arrays may be shorter
 * than the list.
 */
#include "winds/period_dwells.h"

#include <algorithm>

#include "winds/consensus.h"
#include "winds/wind_period.h"

namespace kelvane {

namespace {

std::size_t beam_index(mode_dwells& dwells, const record_value& record) {
    for (std::size_t k = 0; k < dwells.beams.size(); ++k)
        if (dwells.beams[k].azimuth == record.azimuth && dwells.beams[k].stored_elevation == record.stored_elevation)
            return k;
    // The first dwell of a direction fixes its gate count for the later ones; a negative nhts
    // gives 0 gates.
    kept_beam beam;
    beam.azimuth = record.azimuth;
    beam.stored_elevation = record.stored_elevation;
    beam.gates = {static_cast<double>(record.azimuth), record.elevation_deg, record.first_height_m,
                  record.height_spacing_m, std::max<int>(0, record.nhts)};
    dwells.beams.push_back(beam);
    return dwells.beams.size() - 1;
}

}  // namespace

bool knows_beam(const mode_dwells& dwells, const record_value& record) {
    for (const kept_beam& b : dwells.beams)
        if (b.azimuth == record.azimuth && b.stored_elevation == record.stored_elevation) return true;
    return false;
}

std::int64_t period_of_record(const mode_dwells& dwells, const record_value& record) {
    return period_of(record.time_stamp, dwells.day_start, dwells.period_s);
}

std::size_t dwells_in(const period_values& values) {
    std::size_t n = 0;
    for (const int d : values.dwells) n += static_cast<std::size_t>(d);
    return n;
}

mode_dwells make_mode_dwells(int period_s, std::int64_t day_start) {
    mode_dwells dwells;
    dwells.period_s = period_s;
    dwells.day_start = day_start;
    return dwells;
}

namespace {

// Notes the time stamp; false when it was kept before.
bool note_time(mode_dwells& dwells, std::int64_t time) {
    std::vector<std::int64_t>& in_order = dwells.increasing_times;
    if (in_order.empty() || time > in_order.back()) {
        if (dwells.other_times.count(time) != 0) return false;
        in_order.push_back(time);
        return true;
    }
    // The list stays sorted because only a stamp above its last is appended. After 100 and 130, a
    // first 110 goes to the set and a second 110 is refused there.
    if (std::binary_search(in_order.begin(), in_order.end(), time)) return false;
    return dwells.other_times.insert(time).second;
}

}  // namespace

bool keep_dwell(mode_dwells& dwells, const record_value& record) {
    // This comes first so that a repeated dwell adds neither a beam nor a period.
    if (!note_time(dwells, record.time_stamp)) return false;
    const std::size_t beam = beam_index(dwells, record);
    period_values& period = dwells.periods[period_of(record.time_stamp, dwells.day_start, dwells.period_s)];
    // Beams may have been met since this period was last written; growing keeps the rows it has.
    if (period.per_beam.size() < dwells.beams.size()) {
        period.per_beam.resize(dwells.beams.size());
        period.dwells.resize(dwells.beams.size(), 0);
    }
    const std::size_t gates = static_cast<std::size_t>(dwells.beams[beam].gates.gates);
    // Gate g's value is the first moment set's item g, as the moments files
    // keep it; a record with fewer items has no value at the gates beyond.
    const std::span<const float> velocity = record.decoded.velocity;
    std::vector<float>& row = period.per_beam[beam];
    const std::size_t n = std::min(gates, velocity.size());
    row.insert(row.end(), velocity.begin(), velocity.begin() + static_cast<std::ptrdiff_t>(n));
    // Padding keeps the rows equally long, which finding a row by its number relies on: with 5
    // gates, 3 velocities are followed by 2 missing values, and 7 are cut to 5.
    row.insert(row.end(), gates - n, missing_velocity);
    ++period.dwells[beam];
    return true;
}

}  // namespace kelvane
