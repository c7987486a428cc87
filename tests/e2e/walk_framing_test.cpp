// Walking whole data files: the three prefix layouts, the mode words found by
// the strict length test, header blocks switched where the records point,
// and the end of the file (records that run past it, truncated records).
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

struct mode_words {
    std::int16_t coherent_integrations;
    std::int16_t mode_count;
};

fixture::record_desc compact_record(std::int16_t beam, std::int32_t time, const std::vector<fixture::compact_item>& items,
                                    std::optional<mode_words> words = std::nullopt, std::int16_t type_code = 1000,
                                    std::int32_t header_offset = 0) {
    fixture::record_desc record;
    record.type_code = type_code;
    record.header_offset = header_offset;
    record.time = time;
    record.beam = beam;
    if (words) {
        record.coherent_integrations = words->coherent_integrations;
        record.mode_count = words->mode_count;
    }
    for (const auto& item : items) fixture::put_item(record.data_block, item);
    return record;
}

// Stored values that differ from height to height and record to record.
std::vector<fixture::compact_item> items_of(int k, int nhts) {
    std::vector<fixture::compact_item> items;
    for (int h = 0; h < nhts; ++h) {
        const int n = k * 7 + h * 3;
        items.push_back({static_cast<std::int16_t>((n * 373) % 4001 - 2000), static_cast<std::uint8_t>(1 + n % 90),
                         static_cast<std::int8_t>(n % 45 - 12), static_cast<std::int8_t>(35 + n % 11)});
    }
    return items;
}

const std::int16_t five_azimuths[] = {0, 90, 180, 270, 0};
const std::int16_t five_elevations[] = {6650, 6650, 6650, 6650, 9000};

// The text of one wind record with compact items, as it stands after the
// beam index pass.
std::string wind_record_text(int index, std::int16_t beam, std::int32_t time, const fixture::mode_desc& mode,
                             mode_words in_force, const std::vector<fixture::compact_item>& items,
                             std::int32_t frequency = frequency_915) {
    const int seconds = time - day45(0);
    const std::int16_t elevation = five_elevations[beam];
    std::string text = wind_first_line(index, elevation / 100, five_azimuths[beam], 3, 45, seconds / 3600,
                                       seconds / 60 % 60, seconds % 60) +
                       mode_line_for(mode, elevation, in_force.coherent_integrations, in_force.mode_count);
    const float scale = velocity_scale(frequency, mode.pulse_period_ns, in_force.coherent_integrations, 1);
    for (const auto& item : items) text += wind_height_line(decode_compact(item, scale), mode.pts);
    return text;
}

// Counts the lines of the file that are a wind record's first line: 25
// characters of digits and blanks (mode lines have 31, height lines 42).
std::size_t count_first_lines(const std::string& file) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos) end = file.size();
        const std::string line = file.substr(start, end - start);
        if (line.size() == 25 && line.find_first_not_of("0123456789 ") == std::string::npos) ++count;
        start = end + 2;
    }
    return count;
}

// 300 short-framed records; every seventh carries the two mode words, which
// the reader finds only because such a record is longer than 5 x nhts + 18.
// Records after it without the words keep the values it carried.
TEST(walk, a_moments_file_of_300_records_is_walked_completely_with_the_mode_words_in_force) {
    scratch_area area("walk300");
    const fixture::site_desc site = five_beam_site(2);
    const fixture::mode_desc& mode = site.modes[0];
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    std::string expected = kestrel_header_line();
    mode_words in_force{mode.coherent_integrations, mode.mode_count};
    int with_words = 0;
    for (int k = 0; k < 300; ++k) {
        const auto beam = static_cast<std::int16_t>(k % 5);
        const std::int32_t time = day45(0) + 30 * k;
        const auto items = items_of(k, 2);
        std::optional<mode_words> words;
        if (k % 7 == 1) {
            words = mode_words{static_cast<std::int16_t>(50 + 25 * (k % 3)), static_cast<std::int16_t>(10 + k % 20)};
            in_force = *words;
            ++with_words;
        }
        data.add_record(compact_record(beam, time, items, words));
        expected += wind_record_text(beam, beam, time, mode, in_force, items);
    }
    // The length test is strict: a record without the words is exactly the
    // bound long.
    ASSERT_EQ(data.record_offsets[1] - data.record_offsets[0], 5 * 2 + 18);
    ASSERT_EQ(data.record_offsets[2] - data.record_offsets[1], 5 * 2 + 18 + 4);
    ASSERT_EQ(with_words, 43);
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(r.err, "");
    const std::string file = fixture::read_file(area.path("kes03045.raw"));
    EXPECT_EQ(count_first_lines(file), 300u);
    EXPECT_EQ(file, to_disk(expected));
}

// A spectra file named in capitals: the lower-cased path ends in "spc", so
// every record has the long framing of layout 2 and a spectrum per height
// after its moments, and the mode-word bound is nhts x (4 x pts + 5) + 22.
TEST(walk, a_spectra_file_uses_long_framing_and_allocates_its_spectrum_array_once) {
    scratch_area area("spectra");
    fixture::site_desc site = five_beam_site(2);
    site.modes[0].pts = 8;
    const fixture::mode_desc& mode = site.modes[0];
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data(1);
    std::string expected = kestrel_header_line();
    mode_words in_force{mode.coherent_integrations, mode.mode_count};
    for (int k = 0; k < 20; ++k) {
        const auto beam = static_cast<std::int16_t>(k % 5);
        const std::int32_t time = day45(4) + 30 * k;
        const auto items = items_of(k, 2);
        std::optional<mode_words> words;
        if (k % 4 == 3) {
            words = mode_words{static_cast<std::int16_t>(40 + k), static_cast<std::int16_t>(k)};
            in_force = *words;
        }
        fixture::record_desc record = compact_record(beam, time, items, words);
        for (int v = 0; v < 2 * 8; ++v) fixture::put_f32(record.data_block, static_cast<float>(k * 100 + v));
        data.add_record(record);
        expected += wind_record_text(beam, beam, time, mode, in_force, items);
    }
    ASSERT_EQ(data.record_offsets[1] - data.record_offsets[0], 2 * (4 * 8 + 5) + 22);
    write_day(area.path("input"), "D03045A.SPC", header, data);

    run_options options{area.root()};
    options.env = {{"MEMTRACK", area.path("mem.log")}};
    const run_result r = run_kelvane({"D03045A.SPC", "INPUT", "/v"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
    const std::string log = fixture::read_file(area.path("mem.log"));
    EXPECT_TRUE(allocation_log_is(log, {{"524288", "disk: spec"}, {"011080", "disk: hdr"}})) << log;
}

// Type-3000 records in a moments file: long framing, a flags word, the mode
// words always, and the met values of the block's instruments. The flags of
// the last such record decide the framing of the lower type codes after it:
// with the spectra bit set they are long-framed and carry spectra.
TEST(walk, type_3000_records_bring_their_flags_to_the_records_that_follow) {
    scratch_area area("layout3");
    fixture::site_desc site = five_beam_site(2);
    site.modes[0].pts = 8;
    const fixture::mode_desc& mode = site.modes[0];
    fixture::header_file header;
    fixture::header_block_desc block = block_of(site);
    block.met_count = 2;
    block.met_instruments = {7, 9};
    header.add_block(block);

    struct step {
        std::int16_t type_code;
        std::int16_t flags;
        std::optional<mode_words> words;
        bool spectra;
    };
    const std::vector<step> steps = {
        {1000, 0, std::nullopt, false},            // layout 1
        {3000, 0, mode_words{60, 12}, false},      // layout 3, met values
        {1000, 0, std::nullopt, false},            // layout 1 again, keeps 60 / 12
        {3000, 1, mode_words{80, 14}, true},       // layout 3 with spectra
        {1000, 0, std::nullopt, true},             // now layout 2, with spectra
        {1000, 0, mode_words{90, 16}, true},       // layout 2 with the words
        {3000, 0, mode_words{100, 30}, false},     // back to flags 0
        {1000, 0, std::nullopt, false},            // layout 1
    };
    fixture::data_file data;
    std::string expected = kestrel_header_line();
    mode_words in_force{mode.coherent_integrations, mode.mode_count};
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const step& s = steps[k];
        const auto beam = static_cast<std::int16_t>(k % 5);
        const std::int32_t time = day45(8) + 30 * static_cast<std::int32_t>(k);
        const auto items = items_of(static_cast<int>(k), 2);
        fixture::record_desc record = compact_record(beam, time, items, s.words, s.type_code);
        record.flags = s.flags;
        if (s.type_code >= 3000) {
            fixture::put_f32(record.data_block, 1.5f);
            fixture::put_f32(record.data_block, -2.5f);
        }
        if (s.spectra)
            for (int v = 0; v < 2 * 8; ++v) fixture::put_f32(record.data_block, static_cast<float>(v));
        data.add_record(record);
        if (s.words) in_force = *s.words;
        expected += wind_record_text(beam, beam, time, mode, in_force, items);
    }
    // Layout 3 is 24 bytes of prefix and a 4-byte trailer; layout 2 without
    // the words is exactly its bound.
    ASSERT_EQ(data.record_offsets[2] - data.record_offsets[1], 24 + 10 + 8 + 4);
    ASSERT_EQ(data.record_offsets[5] - data.record_offsets[4], 2 * (4 * 8 + 5) + 22);
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(r.err, "");
    // North and east come back at the end, so all five spans overlap.
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
}

// The configuration changes where the records' header offsets say: a second
// block (version 102, placed after a gap) with another mode, then back to
// the first. The file header line keeps the start-up block's values.
TEST(walk, header_blocks_switch_where_the_records_point_and_the_mode_lines_follow) {
    scratch_area area("switch");
    const fixture::site_desc site_a = five_beam_site(2);
    fixture::site_desc site_b = five_beam_site(3);
    site_b.site_name = "Other Site";
    site_b.site_value_a = 7;
    fixture::mode_desc& high = site_b.modes[0];
    high.pulse_period_ns = 60000;
    high.mode_parameter = 1000;
    high.first_gate_delay_ns = 2000;
    high.gate_spacing_ns = 700;
    high.coherent_integrations = 60;
    high.mode_count = 24;
    high.pts = 128;
    fixture::header_file header;
    const std::int32_t offset_a = header.add_block(block_of(site_a));
    const std::int32_t offset_b = 2000;
    header.place_block(offset_b, block_of(site_b, 102));

    struct step {
        std::int16_t beam;
        std::int32_t header_offset;
    };
    const std::vector<step> steps = {{0, offset_a}, {4, offset_a}, {0, offset_a}, {4, offset_a}, {0, offset_b},
                                     {4, offset_b}, {0, offset_b}, {4, offset_b}, {0, offset_a}, {4, offset_a}};
    fixture::data_file data;
    // Low mode: north 0 and vertical 1; the high mode follows with 2 and 3.
    std::string expected = kestrel_header_line();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const step& s = steps[k];
        const bool high_mode = s.header_offset == offset_b;
        const fixture::mode_desc& mode = high_mode ? high : site_a.modes[0];
        const std::int32_t time = day45(13) + 60 * static_cast<std::int32_t>(k);
        const auto items = items_of(static_cast<int>(k), mode.nhts);
        data.add_record(compact_record(s.beam, time, items, std::nullopt, 1000, s.header_offset));
        const int index = (high_mode ? 2 : 0) + (s.beam == 4 ? 1 : 0);
        expected += wind_record_text(index, s.beam, time, mode, {mode.coherent_integrations, mode.mode_count}, items);
    }
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
    EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"input", "kes03045.raw"}));
}

// A block that cannot be read later in the run (an offset past the end of
// the header file, then a block with a bad version) is reported once, with
// the offset of the block in force; the records are delivered with that
// block, and the second failure is silent.
TEST(walk, a_header_block_that_cannot_be_read_mid_run_is_reported_once_and_the_walk_goes_on) {
    scratch_area area("badblock");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    const std::int32_t good = header.add_block(block_of(site));
    const std::int32_t bad_version = 1000;
    header.place_block(bad_version, block_of(site, 1000));
    const std::int32_t past_the_end = 99999;
    fixture::data_file data;
    const std::int32_t offsets[] = {good, past_the_end, good, bad_version, past_the_end};
    std::string expected = kestrel_header_line();
    std::string echo;
    for (std::int16_t beam = 0; beam < 5; ++beam) {
        data.add_record(bare_record(beam, day45(1, beam), offsets[beam]));
        expected += wind_first_line(beam, five_elevations[beam] / 100, five_azimuths[beam], 3, 45, 1, beam, 0) +
                    mode_line_for(site.modes[0], five_elevations[beam]);
        echo += echo_line("WIND", five_elevations[beam] / 100, five_azimuths[beam], 400, 3, 45, 1, beam, 0);
    }
    write_day(area.path("input"), "d03045a.mom", header, data);
    write_text(area.path("keys.txt"), "abc");
    run_options options{area.root()};
    options.stdin_path = area.path("keys.txt");

    const run_result r = run_kelvane({"d03045a.mom", "input"}, options);
    EXPECT_EQ(r.status, 0);
    // The bell of the report stands before the echo line of the record whose
    // block failed.
    EXPECT_EQ(r.out, echo.substr(0, echo.find("WIND", 1)) + "\a" + echo.substr(echo.find("WIND", 1)) +
                         assigning_notice + exiting_line);
    EXPECT_EQ(r.err, "Header Read Error, pressing on...\n  0 -1  0\n");
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
}

// A negative header offset cannot even be sought to: the report then gives
// the seek's result and the offset asked for. Records of radar 1 are not in
// the selection and are passed over without a word.
TEST(walk, a_header_offset_that_cannot_be_sought_and_records_of_another_radar) {
    scratch_area area("seek");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare_record(0, day45(1, 0)));
    data.add_record(bare_record(1, day45(1, 1), -5));
    fixture::record_desc other_radar = bare_record(2, day45(1, 2));
    other_radar.radar = 1;
    data.add_record(other_radar);
    data.add_record(bare_record(3, day45(1, 3)));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\a" + exiting_line);
    EXPECT_EQ(r.err, "Header Read Error, pressing on...\n  -1 -5  0\n");
    // Three lone configurations, numbered in the order met.
    const auto& mode = site.modes[0];
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 3, 45, 1, 0, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(1, 66, 90, 3, 45, 1, 1, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(2, 66, 270, 3, 45, 1, 3, 0) + mode_line_for(mode, 6650)));
}

// The end of the data: the last record is delivered only when its length
// ends at or before the end of the file.
TEST(walk, a_last_record_that_runs_past_the_end_of_the_file_is_not_delivered) {
    const fixture::site_desc site = five_beam_site(2);
    const fixture::mode_desc& mode = site.modes[0];
    fixture::header_file header;
    header.add_block(block_of(site));

    struct end_case {
        const char* what;
        std::optional<std::int32_t> length;  // of the last record
        std::size_t cut;                     // bytes taken off the end of the file
        bool delivered;
    };
    const std::vector<end_case> cases = {
        {"ends exactly at the end", std::nullopt, 0, true},
        {"length 6 bytes too long", 28 + 6, 0, false},
        {"length 1 byte too long", 28 + 1, 0, false},
        {"trailer cut by one byte", std::nullopt, 1, false},
        {"cut inside the data block", std::nullopt, 28 - (16 + 3), false},
        {"cut inside the prefix", std::nullopt, 28 - 5, false},
        {"only half a type code left", std::nullopt, 28 - 1, false},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_area area("end");
        fixture::data_file data;
        std::string expected = kestrel_header_line();
        for (int k = 0; k < 4; ++k) {
            const auto beam = static_cast<std::int16_t>(k);
            const std::int32_t time = day45(20) + 30 * k;
            const auto items = items_of(k, 2);
            fixture::record_desc record = compact_record(beam, time, items);
            if (k == 3) record.length = c.length;
            data.add_record(record);
            if (k < 3 || c.delivered)
                expected += wind_record_text(k, beam, time, mode, {mode.coherent_integrations, mode.mode_count},
                                             items);
        }
        data.truncate(data.bytes.size() - c.cut);
        write_day(area.path("input"), "d03045a.mom", header, data);

        const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, exiting_line);
        EXPECT_EQ(r.err, "");
        // Without overlaps each beam is a group of its own in the order met.
        EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
    }
}

}  // namespace
