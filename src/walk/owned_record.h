// A record that owns its values: what a writer keeps of a record value after
// the walk has moved on (or ended), made in one call. Its site values stay
// shared with the other records of the header block; every decoded value is
// copied. view_of gives a record value again, so a writer written against
// record_value takes an owned record as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "walk/record_value.h"

namespace kelvane {

struct owned_record {
    // Every field of the record value, the views' window fields, second set
    // flag and velocity scale included; its views are empty, the values they
    // showed are the vectors below.
    record_value fields;

    std::vector<float> velocity;
    std::vector<float> width;
    std::vector<float> snr;
    std::vector<float> noise;
    std::vector<float> power;
    std::vector<float> velocity_2;
    std::vector<float> width_2;
    std::vector<float> snr_2;
    std::vector<float> power_2;
    std::vector<float> aux_2;
    std::vector<float> met_values;
    std::vector<std::int16_t> met_instruments;
    std::vector<float> dc_power;
    std::vector<float> spectra;
    std::vector<float> raw;
};

// A copy of record that no longer depends on the walk that delivered it.
owned_record own_record(const record_value& record);

// The record value of an owned record: its views point into record's vectors
// and stay valid while record is neither changed nor destroyed (a move keeps
// them valid too).
record_value view_of(const owned_record& record);

}  // namespace kelvane
