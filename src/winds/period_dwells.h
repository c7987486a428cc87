// What the winds keep of a mode's dwells of one day: per period and beam
// direction, each dwell's radial velocity per gate and nothing else. Dwells
// may come in any order and from several inputs; a dwell whose time stamp
// was kept already (an input given twice, overlapping files, a moments and
// a spectra file of the same dwells) is not kept again.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "walk/record_value.h"
#include "winds/profile_heights.h"

namespace kelvane {

// A beam direction of the mode: a distinct azimuth and stored elevation,
// with the gates of its first dwell.
struct kept_beam {
    std::int16_t azimuth = 0;
    std::int16_t stored_elevation = 0;
    beam_gates gates;
};

struct period_values {
    // Per beam (by its index in mode_dwells::beams): its dwells' values,
    // one row of the beam's gates per dwell.
    std::vector<std::vector<float>> per_beam;
    std::vector<int> dwells;  // per beam
};

struct mode_dwells {
    int period_s = 1800;
    std::int64_t day_start = 0;  // seconds since 1970 of the day's UTC midnight
    std::vector<kept_beam> beams;  // in the order they were met
    std::map<std::int64_t, period_values> periods;
    // The time stamps kept: those that came each after all before them, in
    // order (the common case, which costs no allocation per dwell), and the
    // others.
    std::vector<std::int64_t> increasing_times;
    std::unordered_set<std::int64_t> other_times;
};

mode_dwells make_mode_dwells(int period_s, std::int64_t day_start);

// Keeps the record's velocities in its period under its beam; false when a
// dwell of its time stamp was kept before (the record is then left out).
bool keep_dwell(mode_dwells& dwells, const record_value& record);

// Whether the record's beam direction has been met (keep_dwell adds it
// otherwise), and the period the record goes to.
bool knows_beam(const mode_dwells& dwells, const record_value& record);
std::int64_t period_of_record(const mode_dwells& dwells, const record_value& record);

// The dwells a period holds, over all its beams.
std::size_t dwells_in(const period_values& values);

}  // namespace kelvane
