// Reading one header block: version word, met-instrument count and skipped
// words, the 560-byte site configuration block, its trailing word and the
// met-instrument list; then the corrections every block gets.
#include "reader/internal/header_block.h"

#include <algorithm>

#include "platform/little_endian.h"
#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_state.h"

namespace kelvane {

namespace {

void correct_site_config(site_config_bytes& block) {
    if (radar_i16(block, radar_offset::window2_points) <= 1) {
        set_radar_i16(block, radar_offset::window2_points, 1);
        set_radar_i16(block, radar_offset::window2_start, 1);
    }
    if (radar_i16(block, radar_offset::window1_points) <= 0) {
        mode_entry mode0;
        read_mode_entry(block, 0, mode0);
        set_radar_i16(block, radar_offset::window1_start, 1);
        set_radar_i16(block, radar_offset::window1_points, mode0.pts);
    }
    if (radar_i16(block, radar_offset::nrx) < 0) set_radar_i16(block, radar_offset::nrx, 1);
    set_site_i16(block, site_offset::radar_count, 1);
}

}  // namespace

std::int16_t read_qlm_header_block(qlm_reader& reader) {
    binary_file& file = reader.header_file;

    std::int16_t version = 0;
    if (!file.read_i16(version)) return header_no_version;
    reader.header_version = version;
    if (version < 100 || version > 999) return header_bad_version;

    std::int16_t ignored = 0;
    file.read_i16(ignored);
    if (version >= 103) {
        std::int16_t count = 0;
        reader.met_count = file.read_i16(count) ? count : 0;
        for (int k = 0; k < 5; ++k) file.read_i16(ignored);
    }

    // Bytes that the file still holds replace the start of the block; a block
    // cut short keeps the rest of what was there and fails below.
    site_config_bytes incoming{};
    const std::size_t got = file.read(incoming.data(), incoming.size());
    std::copy_n(incoming.begin(), got, reader.site_config.begin());
    correct_site_config(reader.site_config);

    std::uint8_t trailing[4];
    if (file.read(trailing, sizeof trailing) != sizeof trailing) return header_block_short;

    if (version < 103) {
        reader.met_count = 0;
        return header_read_ok;
    }
    if (reader.met_count == 0) return header_read_ok;
    if (reader.met_count < 0) {
        // A negative count cannot describe a list; the block is taken as not read.
        report_reader_message(reader, qlm_diagnostic_code::negative_met_count, console_stream::standard_error,
                              format_text("\aNegative met inst count %d in header block\n", reader.met_count),
                              format_text("a header block gives a met instrument count of %d", reader.met_count));
        return header_bad_met_count;
    }
    if (reader.met_count > max_met_instruments) {
        report_reader_message(reader, qlm_diagnostic_code::too_many_met_instruments, console_stream::standard_output,
                              "\aToo many met inst, modify arrays in met routine  ",
                              format_text("a header block lists %d met instruments, more than the %d the reader holds",
                                          reader.met_count, max_met_instruments));
        return header_bad_met_count;
    }

    std::array<std::uint8_t, 2 * max_met_instruments> list{};
    const std::size_t wanted = 2 * static_cast<std::size_t>(reader.met_count);
    const std::size_t list_got = file.read(list.data(), wanted);
    for (std::size_t k = 0; k < list_got / 2; ++k) reader.met_instruments[k] = read_i16_le(list, 2 * k);
    if (list_got < wanted) {
        report_reader_message(reader, qlm_diagnostic_code::met_list_short, console_stream::standard_output,
                              format_text(" cannot read all %d inst\n", reader.met_count),
                              format_text("the header file ends inside a list of %d met instruments",
                                          reader.met_count));
        return header_bad_met_count;
    }
    return header_read_ok;
}

}  // namespace kelvane
