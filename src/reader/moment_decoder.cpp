// Decoding a record's data block: the velocity scale and the two moment sets
// here, the met values, spectra and raw block in extra_blocks.cpp, then the
// trailer and the move onto the next record.
//
// Each moment set is taken with one read, decoded where it lies in the data
// file's buffer; values that come from pow of a code are looked up in the
// tables of moment_tables.h.
#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/little_endian.h"
#include "platform/strict_float.h"
#include "reader/internal/block_reading.h"
#include "reader/internal/moment_tables.h"
#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_steps.h"

KELVANE_STRICT_FLOAT_BEGIN
namespace kelvane {

namespace {

// The factors on velocity, width and the full encoding's snr are the nearest
// single-precision values, widened; every other constant is double.
constexpr double factor_ten_thousandth = static_cast<double>(0.0001f);
constexpr double factor_hundredth = static_cast<double>(0.01f);

constexpr std::size_t compact_item_size = 5;
constexpr std::size_t full_item_size = 8;
constexpr std::size_t full_item_size_with_dc = 10;
constexpr std::size_t compact_item_size_2 = 6;
constexpr std::size_t full_item_size_2 = 8;

float compute_velocity_scale(const qlm_reader& reader, const mode_entry& mode) {
    const double radar_frequency = radar_i32(reader.site_config, radar_offset::radar_frequency);
    const double nrx = radar_i16(reader.site_config, radar_offset::nrx);
    // No divisor is tested: a zero gives a non-finite scale and decoding goes on.
    const double scale = ((((149.9 / (radar_frequency * 0.01)) * 5e8) / static_cast<double>(mode.pulse_period_ns)) /
                          static_cast<double>(mode.coherent_integrations)) /
                         nrx;
    return static_cast<float>(scale);
}

// snr_factor is 10^(snr / 10) of the item's decoded snr (moment_tables.h).
float power_of(double snr_factor, double pts, float noise) {
    return static_cast<float>((snr_factor * pts) * static_cast<double>(noise));
}

struct decode_context {
    qlm_reader& reader;
    const moment_arrays& arrays;
    double velocity_scale;  // the stored float, widened
    double pts;
    int digit;   // hundreds digit of the type code
    int kind;    // type code mod 100
    int stored;  // items that the moment arrays take
    int count;   // items the record holds
};

// The layouts of an item of the first set: the compact encoding (5 bytes),
// the full one (8) and the full one with the dc power (10).
enum class first_item_layout { compact, full, full_with_dc };

template <first_item_layout layout>
constexpr std::size_t first_item_size = layout == first_item_layout::compact ? compact_item_size
                                        : layout == first_item_layout::full  ? full_item_size
                                                                             : full_item_size_with_dc;

// The bytes of item i as a view of the item's fixed size: every field read
// from it lies inside by construction, so the reads need no test of their own.
template <std::size_t item_size>
std::span<const std::uint8_t, item_size> item_bytes(std::span<const std::uint8_t> bytes, int i) {
    return std::span<const std::uint8_t, item_size>(bytes.data() + item_size * static_cast<std::size_t>(i), item_size);
}

// Items 0 to n - 1 of the first set, from bytes that hold at least n items.
template <first_item_layout layout>
void decode_first_items(const decode_context& c, std::span<const std::uint8_t> bytes, int n) {
    constexpr std::size_t item_size = first_item_size<layout>;
    float* const dcpow = c.reader.dcpow.get();
    const int dcpow_capacity = dcpow != nullptr ? c.reader.dcpow_capacity : 0;
    // The arrays in locals: a table's first fill, a call, would otherwise
    // make them be read again for every item.
    const moment_arrays a = c.arrays;
    const double vs = c.velocity_scale;
    const double pts = c.pts;
    for (int i = 0; i < n; ++i) {
        const std::span<const std::uint8_t> item = item_bytes<item_size>(bytes, i);
        const double velocity = read_i16_le(item, 0);
        a.velocity[i] = static_cast<float>(velocity * vs * factor_ten_thousandth);
        float noise_level = 0.0f;
        double snr_factor = 0.0;
        if constexpr (layout == first_item_layout::compact) {
            const double width = item[2];
            const auto snr = static_cast<std::int8_t>(item[3]);
            const auto noise = static_cast<std::int8_t>(item[4]);
            a.width[i] = static_cast<float>(width * vs * factor_hundredth);
            a.snr[i] = snr_of_compact_code(snr);
            noise_level = compact_level(noise);
            snr_factor = compact_snr_factor(snr);
        } else {
            const double width = read_u16_le(item, 2);
            const std::int16_t snr = read_i16_le(item, 4);
            const std::int16_t noise = read_i16_le(item, 6);
            a.width[i] = static_cast<float>(width * vs * factor_ten_thousandth);
            a.snr[i] = snr_of_full_code(snr);
            noise_level = full_level(noise);
            snr_factor = full_snr_factor(snr);
            if constexpr (layout == first_item_layout::full_with_dc) {
                if (i < dcpow_capacity) dcpow[i] = full_level(read_i16_le(item, 8));
            }
        }
        a.noise[i] = noise_level;
        a.power[i] = power_of(snr_factor, pts, noise_level);
    }
}

// The first moment set. Stops after storing the item whose last field the
// file could not supply, or after the last item that fits.
void decode_first_set(decode_context& c) {
    const bool compact = c.digit == 0;
    const bool with_dc = c.digit == 2;
    const std::size_t item_size = compact ? compact_item_size : with_dc ? full_item_size_with_dc : full_item_size;
    binary_file& file = c.reader.data_file;

    const std::size_t wanted = item_size * static_cast<std::size_t>(c.stored);
    std::size_t got = 0;
    const std::span<const std::uint8_t> bytes = read_block_bytes(c.reader, wanted, got);

    // An item is whole when the file supplied every byte up to its end; the
    // first item that is not is still stored (its missing bytes read as 0),
    // and decoding stops after it.
    const int whole_items = static_cast<int>(std::min(got / item_size, static_cast<std::size_t>(c.stored)));
    const bool cut_short = whole_items < c.stored;
    const int decoded = cut_short ? whole_items + 1 : c.stored;
    if (compact) {
        decode_first_items<first_item_layout::compact>(c, bytes, decoded);
    } else if (with_dc) {
        decode_first_items<first_item_layout::full_with_dc>(c, bytes, decoded);
    } else {
        decode_first_items<first_item_layout::full>(c, bytes, decoded);
    }
    if (cut_short) {
        report_reader_message(c.reader, qlm_diagnostic_code::moment_read_short, console_stream::standard_error,
                              "\aRead error 0\n",
                              format_text("the data file ends inside the first moment set of a record, at "
                                          "item %d of %d", decoded, c.stored));
    }
    // The dc power storage is new for every record: items a short read left
    // undecoded would otherwise hold whatever the allocation held.
    float* const dcpow = c.reader.dcpow.get();
    const int dcpow_capacity = dcpow != nullptr ? c.reader.dcpow_capacity : 0;
    if (with_dc && decoded < dcpow_capacity) std::fill(dcpow + decoded, dcpow + dcpow_capacity, 0.0f);
    if (c.count > c.stored) file.seek_relative(static_cast<std::int64_t>(item_size) * (c.count - c.stored));
}

bool second_set_present(const decode_context& c) {
    const int window2_points = radar_i16(c.reader.site_config, radar_offset::window2_points);
    return window2_points > 1 && (c.kind == 16 || (c.kind == 17 && c.digit != 0));
}

// Items 0 to n - 1 of the second set, compact (6 bytes) or full (8).
template <bool compact>
void decode_second_items(const decode_context& c, std::span<const std::uint8_t> bytes, int n) {
    constexpr std::size_t item_size = compact ? compact_item_size_2 : full_item_size_2;
    const moment_arrays a = c.arrays;
    const double vs = c.velocity_scale;
    const double pts = c.pts;
    for (int i = 0; i < n; ++i) {
        const std::span<const std::uint8_t> item = item_bytes<item_size>(bytes, i);
        const double velocity = read_i16_le(item, 0);
        a.velocity_2[i] = static_cast<float>(velocity * vs * factor_ten_thousandth);
        double snr_factor = 0.0;
        if constexpr (compact) {
            const double width = item[2];
            const auto snr = static_cast<std::int8_t>(item[3]);
            const double aux = read_i16_le(item, 4);
            a.width_2[i] = static_cast<float>(width * vs * factor_hundredth);
            a.snr_2[i] = snr_of_compact_code(snr);
            a.aux_2[i] = static_cast<float>(aux * 0.1);
            snr_factor = compact_snr_factor(snr);
        } else {
            const double width = read_u16_le(item, 2);
            const std::int16_t snr = read_i16_le(item, 4);
            const double aux = read_i16_le(item, 6);
            a.width_2[i] = static_cast<float>(width * vs * factor_ten_thousandth);
            a.snr_2[i] = snr_of_full_code(snr);
            a.aux_2[i] = static_cast<float>(aux * 0.1);
            snr_factor = full_snr_factor(snr);
        }
        // The second set has no noise of its own: the first set's of the item.
        a.power_2[i] = power_of(snr_factor, pts, a.noise[i]);
    }
}

void decode_second_set(decode_context& c) {
    const moment_arrays& a = c.arrays;
    if (!second_set_present(c)) {
        std::fill_n(a.velocity_2, c.stored, 0.0f);
        std::fill_n(a.width_2, c.stored, 0.0f);
        std::fill_n(a.snr_2, c.stored, 0.0f);
        std::fill_n(a.power_2, c.stored, 0.0f);
        std::fill_n(a.aux_2, c.stored, 0.0f);
        return;
    }

    const bool compact = c.digit == 0;
    const std::size_t item_size = compact ? compact_item_size_2 : full_item_size_2;
    binary_file& file = c.reader.data_file;
    const std::size_t wanted = item_size * static_cast<std::size_t>(c.stored);
    std::size_t got = 0;
    // A short read gives zeros for the missing bytes; every item is decoded.
    const std::span<const std::uint8_t> bytes = read_block_bytes(c.reader, wanted, got);
    if (compact) {
        decode_second_items<true>(c, bytes, c.stored);
    } else {
        decode_second_items<false>(c, bytes, c.stored);
    }
    if (c.count > c.stored) file.seek_relative(static_cast<std::int64_t>(item_size) * (c.count - c.stored));
}

void move_to_next_record(qlm_reader& reader) {
    // The trailer repeats the record length; the position below comes from
    // the prefix's length, so the trailer's value is not needed.
    reader.data_file.seek_relative(uses_long_framing(reader) ? 4 : 2);

    // A negative length would lead back to an earlier record; standing at the
    // end of the file instead ends the walk there.
    std::int64_t next = reader.record_position + reader.record_length;
    if (next < 0) next = reader.data_file_length;
    reader.record_position = next;
    reader.data_file.seek_set(reader.record_position);
}

}  // namespace

void decode_qlm_data_block(qlm_reader& reader) {
    const mode_entry mode = current_mode_entry(reader);
    const int count = current_item_count(reader);
    const float velocity_scale = compute_velocity_scale(reader, mode);

    // Without the moment block there is nowhere to put the moments; the sets'
    // bytes are still passed over so the following blocks are read in place.
    const bool arrays_exist = reader.arrays.velocity != nullptr;
    const int fits = std::clamp(count, 0, moment_capacity);
    decode_context c{reader,
                     reader.arrays,
                     static_cast<double>(velocity_scale),
                     static_cast<double>(mode.pts),
                     (reader.record_type / 100) % 10,
                     reader.record_type % 100,
                     arrays_exist ? fits : 0,
                     count};

    if (count > moment_capacity && claim_capacity_report(reader))
        report_reader_message(reader, qlm_diagnostic_code::items_beyond_capacity, console_stream::standard_error,
                              format_text("\aRecord at offset %lld needs %d items; only the first %d are decoded\n",
                                          static_cast<long long>(reader.record_position), count, moment_capacity),
                              format_text("a record has %d items; only the first %d are decoded", count,
                                          moment_capacity));

    reader.moment_items_read = c.stored;
    reader.velocity_scale = velocity_scale;
    reader.second_set_read = count > 0 && second_set_present(c);
    if (count > 0) {
        decode_first_set(c);
        decode_second_set(c);
    }
    decode_qlm_extra_blocks(reader);
    move_to_next_record(reader);
}

}  // namespace kelvane
KELVANE_STRICT_FLOAT_END
