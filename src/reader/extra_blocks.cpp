// The blocks after a record's moment sets: the met values, the spectra (whole
// spectra or their windows only) and the raw block. Their 4-byte values are
// copied as they are stored.
//
// The arrays have fixed sizes and a damaged configuration can announce any
// count, so every block takes only what fits; the rest of its bytes is passed
// over, so the blocks after it are still read at their places.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

#include "platform/little_endian.h"
#include "reader/internal/block_reading.h"
#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_steps.h"

namespace kelvane {

namespace {

constexpr std::size_t value_size = 4;
constexpr std::int64_t value_bytes = 4;  // the same, for moves in the file
// Whole spectra are read in runs of items of at most this many bytes, so a
// record of long spectra never needs a buffer of its whole block, and a run
// is decoded where it lies in the data file's buffer.
constexpr std::size_t spectra_run_bytes = binary_file::view_limit;

// Reads n bytes at the data file's position; bytes the file cannot supply
// read as 0.
std::span<const std::uint8_t> read_into_scratch(qlm_reader& reader, std::size_t n) {
    std::size_t got = 0;
    return read_block_bytes(reader, n, got);
}

// Copies n stored values starting at value index first of bytes into destination.
void copy_values(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t n, float* destination) {
    read_f32_le_values(bytes, first * value_size, n, destination);
}

void pass_over(binary_file& file, std::int64_t bytes) {
    if (bytes > 0) file.seek_relative(bytes);
}

long long record_offset(const qlm_reader& reader) { return reader.record_position; }

void read_met_values(qlm_reader& reader) {
    if (reader.record_type < 3000 || reader.met_count == 0) return;
    const int met_count = reader.met_count;
    if (met_count < 0) {
        // Left by a failed header block read; the block's size means nothing.
        if (claim_capacity_report(reader))
            report_reader_message(reader, 
                qlm_diagnostic_code::met_count_negative, console_stream::standard_error,
                format_text("\aRecord at offset %lld has a met value count of %d; no met values are read\n",
                            record_offset(reader), met_count),
                format_text("a record follows a header block with a met value count of %d; no met values are read",
                            met_count));
        return;
    }
    const int fits = reader.arrays.met_values != nullptr ? std::min(met_count, max_met_instruments) : 0;
    if (met_count > max_met_instruments && claim_capacity_report(reader))
        report_reader_message(reader, 
            qlm_diagnostic_code::met_values_beyond_capacity, console_stream::standard_error,
            format_text("\aRecord at offset %lld carries %d met values; only the first %d are read\n",
                        record_offset(reader), met_count, max_met_instruments),
            format_text("a record carries %d met values; only the first %d are read", met_count, max_met_instruments));
    const auto n = static_cast<std::size_t>(fits);
    copy_values(read_into_scratch(reader, n * value_size), 0, n, reader.arrays.met_values);
    reader.met_values_read = fits;
    pass_over(reader.data_file, static_cast<std::int64_t>(met_count - fits) * value_bytes);
}

struct spectral_windows {
    int window1_start;
    int window1_points;
    int window2_start;
    int window2_points;
};

spectral_windows current_windows(const qlm_reader& reader) {
    const site_config_bytes& block = reader.site_config;
    return {radar_i16(block, radar_offset::window1_start), radar_i16(block, radar_offset::window1_points),
            radar_i16(block, radar_offset::window2_start), radar_i16(block, radar_offset::window2_points)};
}

// A window inside points 1 .. pts of a whole spectrum.
bool window_inside(int start, int points, int pts) {
    return start >= 1 && points >= 0 && static_cast<std::int64_t>(start) - 1 + points <= pts;
}

void report_windows_outside(qlm_reader& reader, const spectral_windows& w, int pts) {
    if (claim_capacity_report(reader))
        report_reader_message(reader, qlm_diagnostic_code::spectral_windows_outside, console_stream::standard_error,
                              format_text("\aRecord at offset %lld: spectral windows %d+%d and %d+%d do not fit its "
                                          "%d points; its spectra are not read\n",
                                          record_offset(reader), w.window1_start, w.window1_points, w.window2_start,
                                          w.window2_points, pts),
                              format_text("the spectral windows %d+%d and %d+%d do not fit a record's %d points; "
                                          "its spectra are not read",
                                          w.window1_start, w.window1_points, w.window2_start, w.window2_points, pts));
}

// Items whose slots fit in the spectrum array; reports the record when not all do.
int spectra_items_that_fit(qlm_reader& reader, int count, int slot) {
    if (slot <= 0) return count;
    const int fits = static_cast<int>(std::min<std::int64_t>(count, spec_capacity / slot));
    if (fits < count && claim_capacity_report(reader))
        report_reader_message(reader, 
            qlm_diagnostic_code::spectra_beyond_capacity, console_stream::standard_error,
            format_text("\aRecord at offset %lld needs %lld spectrum values; only the first %d items are read\n",
                        record_offset(reader), static_cast<long long>(count) * slot, fits),
            format_text("a record needs %lld spectrum values; only the spectra of its first %d items are read",
                        static_cast<long long>(count) * slot, fits));
    return fits;
}

// Whole spectra in the file; each slot takes window 2 and then window 1.
void read_full_spectra(qlm_reader& reader, int count, int pts, float* spec) {
    const spectral_windows w = current_windows(reader);
    const bool two_windows = w.window2_points > 1;
    const std::int64_t block_bytes = pts > 0 ? static_cast<std::int64_t>(count) * pts * value_bytes : 0;
    const bool inside = pts >= 0 && w.window2_points >= 0 && window_inside(w.window1_start, w.window1_points, pts) &&
                        (!two_windows || window_inside(w.window2_start, w.window2_points, pts));
    if (!inside) {
        report_windows_outside(reader, w, pts);
        pass_over(reader.data_file, block_bytes);
        return;
    }

    const int slot = w.window1_points + w.window2_points;
    const int fits = slot > 0 ? spectra_items_that_fit(reader, count, slot) : 0;
    if (!reader.spectrum_values_wanted) {
        pass_over(reader.data_file, block_bytes);
        return;
    }
    const std::size_t spectrum_bytes = static_cast<std::size_t>(pts) * value_size;
    const auto window1_first = static_cast<std::size_t>(w.window1_start - 1);
    const auto window2_first = static_cast<std::size_t>(w.window2_start - 1);
    const int items_per_run =
        spectrum_bytes == 0 ? 1 : static_cast<int>(std::max<std::size_t>(1, spectra_run_bytes / spectrum_bytes));

    for (int item = 0; item < fits; item += items_per_run) {
        const int run = std::min(items_per_run, fits - item);
        const std::span<const std::uint8_t> bytes =
            read_into_scratch(reader, spectrum_bytes * static_cast<std::size_t>(run));
        if (w.window2_points == 0 && window1_first == 0 && w.window1_points == pts) {
            // Window 1 is the whole spectrum: the slots are the stored
            // spectra back to back, and the run goes over in one copy.
            copy_values(bytes, 0, static_cast<std::size_t>(run) * static_cast<std::size_t>(pts),
                        spec + static_cast<std::size_t>(item) * static_cast<std::size_t>(slot));
            continue;
        }
        for (int k = 0; k < run; ++k) {
            float* out = spec + static_cast<std::size_t>(item + k) * static_cast<std::size_t>(slot);
            const std::size_t first_point = static_cast<std::size_t>(k) * static_cast<std::size_t>(pts);
            if (two_windows)
                copy_values(bytes, first_point + window2_first, static_cast<std::size_t>(w.window2_points), out);
            copy_values(bytes, first_point + window1_first, static_cast<std::size_t>(w.window1_points),
                        out + w.window2_points);
        }
    }
    reader.spectra_values_read = fits * slot;
    pass_over(reader.data_file, static_cast<std::int64_t>(count - fits) * pts * value_bytes);
}

// Only the windows in the file, window 1 first; each slot takes window 2 first.
void read_window_spectra(qlm_reader& reader, int count, int pts, float* spec) {
    const spectral_windows w = current_windows(reader);
    if (w.window1_points < 0 || w.window2_points < 0) {
        // The block's size follows from the point counts; negative ones are
        // taken as empty windows.
        report_windows_outside(reader, w, pts);
        pass_over(reader.data_file, static_cast<std::int64_t>(count) *
                                       (std::max(w.window1_points, 0) + std::max(w.window2_points, 0)) * value_bytes);
        return;
    }

    const int slot = w.window1_points + w.window2_points;
    const int fits = slot > 0 ? spectra_items_that_fit(reader, count, slot) : 0;
    if (!reader.spectrum_values_wanted) {
        pass_over(reader.data_file, static_cast<std::int64_t>(count) * slot * value_bytes);
        return;
    }
    const std::size_t slot_values = static_cast<std::size_t>(slot);
    const std::span<const std::uint8_t> bytes =
        read_into_scratch(reader, slot_values * static_cast<std::size_t>(fits) * value_size);
    for (int item = 0; item < fits; ++item) {
        const std::size_t first = static_cast<std::size_t>(item) * slot_values;
        float* out = spec + first;
        copy_values(bytes, first, static_cast<std::size_t>(w.window1_points), out + w.window2_points);
        copy_values(bytes, first + static_cast<std::size_t>(w.window1_points),
                    static_cast<std::size_t>(w.window2_points), out);
    }
    reader.spectra_values_read = fits * slot;
    pass_over(reader.data_file, static_cast<std::int64_t>(count - fits) * slot * value_bytes);
}

// The spectra block's size when its values are not read.
std::int64_t spectra_block_bytes(const qlm_reader& reader, int count, int pts, bool window_storage) {
    const spectral_windows w = current_windows(reader);
    const std::int64_t per_item =
        window_storage ? std::max(w.window1_points, 0) + std::max(w.window2_points, 0) : std::max(pts, 0);
    return static_cast<std::int64_t>(count) * per_item * value_bytes;
}

void read_spectra(qlm_reader& reader, int count, int pts) {
    if ((reader.record_flags & 1) == 0) return;
    const bool window_storage = reader.record_type % 100 == 17;
    float* spec = reader.spec.get();
    if (spec == nullptr) {
        // Without the array the values are dropped, but the raw block after
        // them is still read at its place.
        pass_over(reader.data_file, spectra_block_bytes(reader, count, pts, window_storage));
        return;
    }
    if (window_storage)
        read_window_spectra(reader, count, pts, spec);
    else
        read_full_spectra(reader, count, pts, spec);
}

void read_raw_block(qlm_reader& reader, int count, int pts) {
    if ((reader.record_flags & 4) == 0 || !reader.raw) return;
    if (pts < 0) {
        if (claim_capacity_report(reader))
            report_reader_message(reader, qlm_diagnostic_code::raw_points_negative, console_stream::standard_error,
                                  format_text("\aRecord at offset %lld has %d points; its raw block is not read\n",
                                              record_offset(reader), pts),
                                  format_text("a record's mode has %d points; its raw block is not read", pts));
        return;
    }
    const std::int64_t per_item = 2 * static_cast<std::int64_t>(pts);
    int fits = count;
    if (per_item > 0) {
        fits = static_cast<int>(std::min<std::int64_t>(count, raw_capacity / per_item));
        if (fits < count && claim_capacity_report(reader))
            report_reader_message(reader, 
                qlm_diagnostic_code::raw_beyond_capacity, console_stream::standard_error,
                format_text("\aRecord at offset %lld needs %lld raw values; only the first %d items are read\n",
                            record_offset(reader), static_cast<long long>(count) * per_item, fits),
                format_text("a record needs %lld raw values; only the raw values of its first %d items are read",
                            static_cast<long long>(count) * per_item, fits));
    }
    const auto n = static_cast<std::size_t>(fits) * static_cast<std::size_t>(per_item);
    copy_values(read_into_scratch(reader, n * value_size), 0, n, reader.raw.get());
    reader.raw_values_read = static_cast<int>(n);
    pass_over(reader.data_file, (count - fits) * per_item * value_bytes);
}

}  // namespace

void decode_qlm_extra_blocks(qlm_reader& reader) {
    const int count = current_item_count(reader);
    const int pts = current_mode_entry(reader).pts;

    reader.met_values_read = 0;
    reader.spectra_values_read = 0;
    reader.raw_values_read = 0;
    read_met_values(reader);
    if (count <= 0) return;
    read_spectra(reader, count, pts);
    read_raw_block(reader, count, pts);
}

}  // namespace kelvane
