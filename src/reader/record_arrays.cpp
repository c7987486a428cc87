// The record arrays: one moment block carved into the ten moment arrays and the
// met values, the spectrum and raw arrays on first need, and dc power per
// record; and the getters and views through which programs take the values.
#include <algorithm>
#include <cstring>
#include <utility>

#include "reader/reader_messages.h"
#include "reader/reader_steps.h"
#include "reader/tracked_allocation.h"

namespace kelvane {

std::int32_t set_qlm_arrays() {
    qlm_reader_state& state = qlm_state();
    const mode_entry mode = current_mode_entry();
    const int count = current_item_count();
    const int nrx = radar_i16(state.site_config, radar_offset::nrx);
    const bool spectra_flagged = (state.record_flags & 1) != 0;

    if (spectra_flagged && !state.spec) {
        state.spec.reset(static_cast<float*>(tracked_calloc(spec_capacity, sizeof(float), "disk: spec")));
        if (!state.spec)
            report_reader_message(qlm_diagnostic_code::spectra_allocation_failed, console_stream::standard_error,
                                  "\aCannot allocate spectral array in disk (set_qlm_arrays())\n",
                                  "the spectrum array cannot be allocated; spectra are not read");
    }
    if (state.raw_present && !state.raw) {
        state.raw.reset(static_cast<float*>(tracked_calloc(raw_capacity, sizeof(float), "disk: raw")));
        if (!state.raw)
            report_reader_message(qlm_diagnostic_code::raw_allocation_failed, console_stream::standard_error,
                                  format_text("\aCannot allocate raw data array in disk (set_qlm_arrays())\n"
                                              "nhts = %d, pts = %d, nrx = %d\n",
                                              mode.nhts, mode.pts, nrx),
                                  "the raw array cannot be allocated; raw blocks are not read");
    }
    if (state.dc_power_present) {
        // Sized for the record, but never beyond the items the moment arrays hold.
        const int kept = std::clamp(count, 0, moment_capacity);
        state.dcpow.reset(static_cast<float*>(tracked_malloc(kept * static_cast<int>(sizeof(float)), "disk: dcpow")));
        state.dcpow_capacity = state.dcpow ? kept : 0;
    }

    if (state.moment_block) return 0;
    float_storage block(static_cast<float*>(tracked_malloc(static_cast<std::int32_t>(moment_block_bytes), "disk: hdr")));
    if (!block || (spectra_flagged && !state.spec)) {
        report_reader_message(qlm_diagnostic_code::arrays_allocation_failed, console_stream::standard_error,
                              format_text("\aCannot allocate memory for data arrays\n"
                                          "nhts = %d, pts = %d + %d , nrx = %d \n",
                                          mode.nhts, radar_i16(state.site_config, radar_offset::window1_points),
                                          radar_i16(state.site_config, radar_offset::window2_points), nrx),
                              "the record arrays cannot be allocated; the records end here");
        return 1;
    }
    // Values never written by any record read as 0, not as leftover memory.
    std::memset(block.get(), 0, moment_block_bytes);
    float* base = block.get();
    moment_arrays& a = state.arrays;
    a.velocity = base + 0 * moment_capacity;
    a.power = base + 1 * moment_capacity;
    a.noise = base + 2 * moment_capacity;
    a.snr = base + 3 * moment_capacity;
    a.width = base + 4 * moment_capacity;
    a.velocity_2 = base + 5 * moment_capacity;
    a.power_2 = base + 6 * moment_capacity;
    a.snr_2 = base + 7 * moment_capacity;
    a.width_2 = base + 8 * moment_capacity;
    a.aux_2 = base + 9 * moment_capacity;
    a.met_values = base + 10 * moment_capacity;
    state.moment_block = std::move(block);
    return 0;
}

namespace {

std::int16_t copy_out(const float* source, std::span<float> destination) {
    if (source == nullptr) return 1;
    const int count = std::min(current_item_count(), moment_capacity);
    if (count <= 0) return 1;
    const std::size_t n = std::min(static_cast<std::size_t>(count), destination.size());
    std::copy_n(source, n, destination.begin());
    return 1;
}

}  // namespace

std::int16_t get_qlm_velocity(std::span<float> d) { return copy_out(qlm_state().arrays.velocity, d); }
std::int16_t get_qlm_width(std::span<float> d) { return copy_out(qlm_state().arrays.width, d); }
std::int16_t get_qlm_noise(std::span<float> d) { return copy_out(qlm_state().arrays.noise, d); }
std::int16_t get_qlm_snr(std::span<float> d) { return copy_out(qlm_state().arrays.snr, d); }
std::int16_t get_qlm_velocity_2(std::span<float> d) { return copy_out(qlm_state().arrays.velocity_2, d); }
std::int16_t get_qlm_width_2(std::span<float> d) { return copy_out(qlm_state().arrays.width_2, d); }
std::int16_t get_qlm_snr_2(std::span<float> d) { return copy_out(qlm_state().arrays.snr_2, d); }
std::int16_t get_qlm_aux_2(std::span<float> d) { return copy_out(qlm_state().arrays.aux_2, d); }

namespace {

std::span<const float> view_of(const float* values, int count) {
    if (values == nullptr || count <= 0) return {};
    return {values, static_cast<std::size_t>(count)};
}

}  // namespace

qlm_record_arrays get_qlm_record_arrays() {
    const qlm_reader_state& state = qlm_state();
    const moment_arrays& a = state.arrays;
    const int items = state.moment_items_read;
    qlm_record_arrays view;
    view.velocity = view_of(a.velocity, items);
    view.width = view_of(a.width, items);
    view.snr = view_of(a.snr, items);
    view.noise = view_of(a.noise, items);
    view.power = view_of(a.power, items);
    view.velocity_2 = view_of(a.velocity_2, items);
    view.width_2 = view_of(a.width_2, items);
    view.snr_2 = view_of(a.snr_2, items);
    view.power_2 = view_of(a.power_2, items);
    view.aux_2 = view_of(a.aux_2, items);
    view.met_values = view_of(a.met_values, state.met_values_read);
    if (state.met_values_read > 0)
        view.met_instruments = std::span<const std::int16_t>(state.met_instruments.data(),
                                                             static_cast<std::size_t>(state.met_values_read));
    if (state.dc_power_present) view.dc_power = view_of(state.dcpow.get(), state.dcpow_capacity);
    view.spectra = view_of(state.spec.get(), state.spectra_values_read);
    view.raw = view_of(state.raw.get(), state.raw_values_read);
    view.window1_start = radar_i16(state.site_config, radar_offset::window1_start);
    view.window1_points = radar_i16(state.site_config, radar_offset::window1_points);
    view.window2_start = radar_i16(state.site_config, radar_offset::window2_start);
    view.window2_points = radar_i16(state.site_config, radar_offset::window2_points);
    view.second_set_present = state.second_set_read;
    return view;
}

void set_qlm_spectrum_values_wanted(bool wanted) { qlm_state().spectrum_values_wanted = wanted; }

qlm_data_extent get_qlm_data_extent() {
    const qlm_reader_state& state = qlm_state();
    return {state.record_position, state.data_file_length};
}

}  // namespace kelvane
