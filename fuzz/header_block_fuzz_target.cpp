#include "header_block_fuzz_target.h"

#include <array>

#include "fuzz_scratch.h"
#include "reader/reader.h"
#include "reader/internal/reader_state.h"
#include "reader/internal/reader_steps.h"
#include "reader/internal/header_block.h"
#include "reader/site_queries.h"

namespace kelvane {

namespace {

// More blocks than any real header file holds in a day; the bound keeps one
// input's run short.
constexpr int max_blocks = 64;

// The questions the converter and the record reader ask of a block once it
// is read: site and radar values, the selections and every beam's
// description, including numbers just outside the tables.
void query_block(qlm_reader& reader) {
    std::array<char, 32> text{};
    get_qlm_site_name(reader, std::span<char, 32>(text));
    std::int16_t value_a = 0;
    std::int16_t value_b = 0;
    get_qlm_site_info(reader, value_a, value_b);
    get_qlm_site_value(reader);
    std::int16_t radar_value = 0;
    std::int32_t frequency = 0;
    for (std::int16_t radar = -1; radar <= 1; ++radar)
        get_qlm_radar_info(reader, radar, std::span<char, 32>(text), radar_value, frequency);
    set_qlm_radar(reader, 0);
    set_qlm_beam(reader, -1);
    for (std::int16_t beam = -1; beam <= 14; ++beam) {
        set_qlm_beam(reader, beam);
        qlm_beam_info info;
        get_qlm_beam_info(reader, beam, info);
    }
    current_mode_entry(reader);
    current_item_count(reader);
}

}  // namespace

int run_header_block_reader_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir) {
    const std::string path = scratch_dir + "/h03045a.mom";
    if (!write_fuzz_file(path, data, size)) return 0;
    // A fresh reader of its own for each input.
    qlm_reader reader;
    if (!reader.header_file.open(path)) return 0;
    int blocks = 0;
    for (int k = 0; k < max_blocks; ++k) {
        const std::int64_t before = reader.header_file.tell();
        const std::int16_t result = read_qlm_header_block(reader);
        query_block(reader);
        if (result != header_read_ok) break;
        ++blocks;
        // A block that takes no bytes would be read again for ever.
        if (reader.header_file.tell() == before) break;
    }
    return blocks;
}

}  // namespace kelvane
