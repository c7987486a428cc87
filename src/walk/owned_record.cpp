/*
 * Detaches a walk record from the reader's arrays and turns the detached copy back into a record
 * value. Going in, each decoded array is copied into a vector and the views are left empty; coming
 * out, the views are pointed at those vectors. The two functions mirror each other, so an array
 * handled in one but not in the other comes back as an empty view.
 */
#include "walk/owned_record.h"

#include <span>

namespace kelvane {

namespace {

template <typename T>
std::vector<T> copy_of(std::span<const T> values) {
    return std::vector<T>(values.begin(), values.end());
}

}  // namespace

owned_record own_record(const record_value& record) {
    const qlm_record_arrays& d = record.decoded;
    owned_record owned;
    owned.fields = record;
    // The copy above also took the views into the reader's arrays; the reset drops them, so none
    // can dangle once the walk moves on. The scalars it clears are put back one by one.
    owned.fields.decoded = qlm_record_arrays{};
    owned.fields.decoded.window1_start = d.window1_start;
    owned.fields.decoded.window1_points = d.window1_points;
    owned.fields.decoded.window2_start = d.window2_start;
    owned.fields.decoded.window2_points = d.window2_points;
    owned.fields.decoded.second_set_present = d.second_set_present;
    owned.fields.decoded.velocity_scale = d.velocity_scale;
    owned.velocity = copy_of(d.velocity);
    owned.width = copy_of(d.width);
    owned.snr = copy_of(d.snr);
    owned.noise = copy_of(d.noise);
    owned.power = copy_of(d.power);
    owned.velocity_2 = copy_of(d.velocity_2);
    owned.width_2 = copy_of(d.width_2);
    owned.snr_2 = copy_of(d.snr_2);
    owned.power_2 = copy_of(d.power_2);
    owned.aux_2 = copy_of(d.aux_2);
    owned.met_values = copy_of(d.met_values);
    owned.met_instruments = copy_of(d.met_instruments);
    owned.dc_power = copy_of(d.dc_power);
    owned.spectra = copy_of(d.spectra);
    owned.raw = copy_of(d.raw);
    return owned;
}

record_value view_of(const owned_record& record) {
    // Window fields, second set flag and velocity scale arrive with this copy; only the views need
    // setting.
    record_value value = record.fields;
    qlm_record_arrays& d = value.decoded;
    d.velocity = record.velocity;
    d.width = record.width;
    d.snr = record.snr;
    d.noise = record.noise;
    d.power = record.power;
    d.velocity_2 = record.velocity_2;
    d.width_2 = record.width_2;
    d.snr_2 = record.snr_2;
    d.power_2 = record.power_2;
    d.aux_2 = record.aux_2;
    d.met_values = record.met_values;
    d.met_instruments = record.met_instruments;
    d.dc_power = record.dc_power;
    d.spectra = record.spectra;
    d.raw = record.raw;
    return value;
}

}  // namespace kelvane
