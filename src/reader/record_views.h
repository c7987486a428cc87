// The views of a record's decoded values: what a reader hands out for its
// current record, and what every record value carries to the writers.
#pragma once

#include <cstdint>
#include <span>

namespace kelvane {

// Views of what a reader decoded for a record, valid until that reader
// reads another record or is destroyed. Each view covers exactly the values
// this record filled: the moment sets min(nhts x nrx, 256) items, the met
// values one per instrument of the block's list, the spectra one slot of
// window2_points + window1_points values per item that fit, the raw block
// 2 x pts values per item that fit.
struct qlm_record_arrays {
    // The first moment set, one value per item (nhts x nrx items, at most
    // 256 kept). Power is linear, computed from snr, pts and noise.
    std::span<const float> velocity;
    std::span<const float> width;
    std::span<const float> snr;
    std::span<const float> noise;
    std::span<const float> power;
    // The second moment set, zeros when the record has none. It has no noise
    // of its own: power_2 is computed with the first set's noise.
    std::span<const float> velocity_2;
    std::span<const float> width_2;
    std::span<const float> snr_2;
    std::span<const float> power_2;
    std::span<const float> aux_2;
    // Met values, one per instrument of the header block's list, in its order.
    std::span<const float> met_values;
    std::span<const std::int16_t> met_instruments;
    // Dc power per item, when the type code carries it.
    std::span<const float> dc_power;
    // Spectra: one slot of window2_points + window1_points values per item,
    // empty when the program has them passed over.
    std::span<const float> spectra;
    // The raw block: 2 x pts values per item.
    std::span<const float> raw;
    // The spectral windows in force for the record: points counted from 1
    // within a whole spectrum. Each item's slot in the spectra holds window
    // 2's points first and then window 1's.
    std::int16_t window1_start = 0;
    std::int16_t window1_points = 0;
    std::int16_t window2_start = 0;
    std::int16_t window2_points = 0;
    // The record carried a second moment set; when it did not, the views of
    // the second set hold zeros.
    bool second_set_present = false;
    // The Nyquist velocity in m/s the moment sets were decoded with (both
    // sets store their velocities and widths as fractions of it): from the
    // radar frequency, the mode's pulse period and coherent integrations in
    // force for the record, and the receiver count. Not finite when one of
    // them is 0.
    float velocity_scale = 0.0f;
};

}  // namespace kelvane
