// The record arrays: one moment block carved into the ten moment arrays and the
// met values, the spectrum and raw arrays on first need, and dc power per
// record; and the getters and views through which programs take the values.
#include <algorithm>
#include <cstring>
#include <utility>

#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_steps.h"
#include "reader/internal/tracked_allocation.h"

namespace kelvane {

// Runs from read_qlm_record_body between the prefix read and the decoding, because the mode, item
// count and flags it sizes by come from the prefix. A result of 1 makes the caller stop before
// decoding; 0 means the moment arrays are in place.
std::int32_t set_qlm_arrays(qlm_reader& reader) {
    const mode_entry mode = current_mode_entry(reader);
    const int count = current_item_count(reader);
    const int nrx = radar_i16(reader.site_config, radar_offset::nrx);
    // Bit 0 announces spectra and bit 2 raw data, so flags of 5 ask for both. Types below 3000
    // carry no flags of their own and use the value already in the reader.
    const bool spectra_flagged = (reader.record_flags & 1) != 0;

    // Allocated once at full capacity and kept for later records. After a failure the pointer
    // stays null, so the next flagged record tries again.
    if (spectra_flagged && !reader.spec) {
        reader.spec.reset(static_cast<float*>(tracked_calloc(reader, spec_capacity, sizeof(float), "disk: spec")));
        if (!reader.spec)
            report_reader_message(reader, qlm_diagnostic_code::spectra_allocation_failed,
                                  console_stream::standard_error,
                                  "\aCannot allocate spectral array in disk (set_qlm_arrays())\n",
                                  "the spectrum array cannot be allocated; spectra are not read");
    }
    // A failure here is only reported: it does not change the result, and the moment arrays are
    // still set up.
    if (reader.raw_present && !reader.raw) {
        reader.raw.reset(static_cast<float*>(tracked_calloc(reader, raw_capacity, sizeof(float), "disk: raw")));
        if (!reader.raw)
            report_reader_message(reader, qlm_diagnostic_code::raw_allocation_failed, console_stream::standard_error,
                                  format_text("\aCannot allocate raw data array in disk (set_qlm_arrays())\n"
                                              "nhts = %d, pts = %d, nrx = %d\n",
                                              mode.nhts, mode.pts, nrx),
                                  "the raw array cannot be allocated; raw blocks are not read");
    }
    // Unlike the other arrays, this one is allocated anew for each record that carries dc power,
    // since its size follows the item count.
    if (reader.dc_power_present) {
        // Sized for the record, but never beyond the items the moment arrays hold.
        const int kept = std::clamp(count, 0, moment_capacity);
        // With a capacity of 256, a record of 300 items keeps 256 and asks for 1024 bytes.
        const std::int32_t bytes = kept * static_cast<int>(sizeof(float));
        reader.dcpow.reset(static_cast<float*>(tracked_malloc(reader, bytes, "disk: dcpow")));
        // A capacity of 0 after a failed allocation keeps the view of dc power empty.
        reader.dcpow_capacity = reader.dcpow ? kept : 0;
    }

    // The block's layout does not depend on the record, so one allocation serves them all. From
    // the second record on, a missing spectrum array therefore no longer ends the records.
    if (reader.moment_block) return 0;
    // Held locally until everything has succeeded: an early return frees it and leaves
    // reader.moment_block empty for another try.
    float_storage block(
        static_cast<float*>(tracked_malloc(reader, static_cast<std::int32_t>(moment_block_bytes), "disk: hdr")));
    if (!block || (spectra_flagged && !reader.spec)) {
        report_reader_message(reader, qlm_diagnostic_code::arrays_allocation_failed, console_stream::standard_error,
                              format_text("\aCannot allocate memory for data arrays\n"
                                          "nhts = %d, pts = %d + %d , nrx = %d \n",
                                          mode.nhts, radar_i16(reader.site_config, radar_offset::window1_points),
                                          radar_i16(reader.site_config, radar_offset::window2_points), nrx),
                              "the record arrays cannot be allocated; the records end here");
        return 1;
    }
    // Values never written by any record read as 0, not as leftover memory.
    std::memset(block.get(), 0, moment_block_bytes);
    // The arrays lie end to end, moment_capacity floats apart. With 256 items each, velocity_2
    // starts at float 1280 and the met values at 2560, behind the ten moment arrays.
    float* base = block.get();
    moment_arrays& a = reader.arrays;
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
    // Only ownership moves; the memory stays where it is, so the pointers set above remain valid.
    reader.moment_block = std::move(block);
    return 0;
}

namespace {

// Copies the smallest of the item count, the capacity and the destination's size. For 40 items and
// a destination of 64, the last 24 floats keep their old contents. The result is 1 even when
// nothing was copied, so it cannot serve as a success check.
std::int16_t copy_out(const qlm_reader& reader, const float* source, std::span<float> destination) {
    if (source == nullptr) return 1;
    const int count = std::min(current_item_count(reader), moment_capacity);
    // Must come before the cast below, which would turn a negative count into a huge size.
    if (count <= 0) return 1;
    const std::size_t n = std::min(static_cast<std::size_t>(count), destination.size());
    std::copy_n(source, n, destination.begin());
    return 1;
}

}  // namespace

std::int16_t get_qlm_velocity(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.velocity, d); }
std::int16_t get_qlm_width(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.width, d); }
std::int16_t get_qlm_noise(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.noise, d); }
std::int16_t get_qlm_snr(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.snr, d); }
std::int16_t get_qlm_velocity_2(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.velocity_2, d); }
std::int16_t get_qlm_width_2(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.width_2, d); }
std::int16_t get_qlm_snr_2(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.snr_2, d); }
std::int16_t get_qlm_aux_2(const qlm_reader& r, std::span<float> d) { return copy_out(r, r.arrays.aux_2, d); }

namespace {

// Turns a missing array or a count of 0 or less into an empty view, so callers need no null
// checks.
std::span<const float> view_of(const float* values, int count) {
    if (values == nullptr || count <= 0) return {};
    return {values, static_cast<std::size_t>(count)};
}

}  // namespace

// Nothing is copied. Later records reuse the moment, spectrum and raw memory and replace the dc
// power array, which is what ends a view's validity.
qlm_record_arrays get_qlm_record_arrays(const qlm_reader& reader) {
    const moment_arrays& a = reader.arrays;
    const int items = reader.moment_items_read;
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
    view.met_values = view_of(a.met_values, reader.met_values_read);
    // Both met views take the same length, so the value and the instrument at one index belong
    // together.
    if (reader.met_values_read > 0)
        view.met_instruments = std::span<const std::int16_t>(reader.met_instruments.data(),
                                                             static_cast<std::size_t>(reader.met_values_read));
    // The array of an earlier record stays allocated when the current one has no dc power, so the
    // flag decides, not the pointer.
    if (reader.dc_power_present) view.dc_power = view_of(reader.dcpow.get(), reader.dcpow_capacity);
    view.spectra = view_of(reader.spec.get(), reader.spectra_values_read);
    view.raw = view_of(reader.raw.get(), reader.raw_values_read);
    // read_qlm_record_header rewrites these words when window 2 has at most one point: with 64
    // points in the mode, window 1 becomes start 1 with 64 points and window 2 start 1 with 0.
    view.window1_start = radar_i16(reader.site_config, radar_offset::window1_start);
    view.window1_points = radar_i16(reader.site_config, radar_offset::window1_points);
    view.window2_start = radar_i16(reader.site_config, radar_offset::window2_start);
    view.window2_points = radar_i16(reader.site_config, radar_offset::window2_points);
    view.second_set_present = reader.second_set_read;
    view.velocity_scale = reader.velocity_scale;
    return view;
}

void set_qlm_spectrum_values_wanted(qlm_reader& reader, bool wanted) { reader.spectrum_values_wanted = wanted; }

// The position can exceed the length, because advance_qlm_record stores the next offset even when
// it lies past the end: a 500-byte record at 9800 in a file of 10000 bytes leaves 10300.
qlm_data_extent get_qlm_data_extent(const qlm_reader& reader) {
    return {reader.record_position, reader.data_file_length};
}

}  // namespace kelvane
