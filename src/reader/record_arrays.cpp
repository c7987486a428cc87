// The record arrays: one hdr block carved into the ten moment arrays and the
// met values, the spectrum and raw arrays on first need, and dc power per
// record; and the getters through which the driver copies values out.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "reader/disk.h"

namespace kelvane {

std::int32_t set_qlm_arrays() {
    qlm_reader_state& state = qlm_state();
    const mode_entry mode = current_mode_entry();
    const int count = current_item_count();
    const int nrx = radar_i16(state.site_config, radar_offset::nrx);
    const bool spectra_flagged = (state.record_flags & 1) != 0;

    if (spectra_flagged && !state.spec) {
        state.spec.reset(static_cast<float*>(tracked_calloc(spec_capacity, sizeof(float), "disk: spec")));
        if (!state.spec) std::fprintf(stderr, "\aCannot allocate spectral array in disk (set_qlm_arrays())\n");
    }
    if (state.raw_present && !state.raw) {
        state.raw.reset(static_cast<float*>(tracked_calloc(raw_capacity, sizeof(float), "disk: raw")));
        if (!state.raw) {
            std::fprintf(stderr, "\aCannot allocate raw data array in disk (set_qlm_arrays())\n");
            std::fprintf(stderr, "nhts = %d, pts = %d, nrx = %d\n", mode.nhts, mode.pts, nrx);
        }
    }
    if (state.dc_power_present) {
        // Sized for the record, but never beyond the items the moment arrays hold.
        const int kept = std::clamp(count, 0, moment_capacity);
        state.dcpow.reset(static_cast<float*>(tracked_malloc(kept * static_cast<int>(sizeof(float)), "disk: dcpow")));
        state.dcpow_capacity = state.dcpow ? kept : 0;
    }

    if (state.hdr_block) return 0;
    float_storage block(static_cast<float*>(tracked_malloc(static_cast<std::int32_t>(hdr_block_bytes), "disk: hdr")));
    if (!block || (spectra_flagged && !state.spec)) {
        std::fprintf(stderr, "\aCannot allocate memory for data arrays\n");
        std::fprintf(stderr, "nhts = %d, pts = %d + %d , nrx = %d \n", mode.nhts,
                     radar_i16(state.site_config, radar_offset::window1_points),
                     radar_i16(state.site_config, radar_offset::window2_points), nrx);
        return 1;
    }
    // Values never written by any record read as 0, not as leftover memory.
    std::memset(block.get(), 0, hdr_block_bytes);
    float* base = block.get();
    hdr_arrays& a = state.arrays;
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
    state.hdr_block = std::move(block);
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

}  // namespace kelvane
