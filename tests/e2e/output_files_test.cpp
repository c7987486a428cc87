// The output files: the header rule, record offsets counted in CR LF bytes,
// per-day files, the buffer's flush threshold, the decoded height lines,
// appending across runs, write failures and unsafe site names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

// The first moment set of two heights, stored in the compact encoding.
const std::vector<fixture::compact_item> two_compact_items = {{1250, 40, 21, 41}, {-830, 55, 9, 42}};

fixture::record_desc compact_record(std::int16_t beam, std::int32_t time,
                                    const std::vector<fixture::compact_item>& items) {
    fixture::record_desc record = bare_record(beam, time);
    for (const auto& item : items) fixture::put_item(record.data_block, item);
    return record;
}

std::string compact_heights(const std::vector<fixture::compact_item>& items, const fixture::mode_desc& mode) {
    const float scale = velocity_scale(frequency_915, mode.pulse_period_ns, mode.coherent_integrations, 1);
    std::string text;
    for (const auto& item : items) text += wind_height_line(decode_compact(item, scale), mode.pts);
    return text;
}

// North at 06:00 and vertical at 06:10, two heights each.
struct two_record_day {
    fixture::site_desc site = five_beam_site(2);
    fixture::header_file header;
    fixture::data_file data;
    two_record_day() {
        header.add_block(block_of(site));
        data.add_record(compact_record(0, day45(6, 0), two_compact_items));
        data.add_record(compact_record(4, day45(6, 10), two_compact_items));
    }
    void write_files(const scratch_area& area) const { write_day(area.path("input"), "d03045a.mom", header, data); }
    // The records' text; separate spans make north 0 and vertical 1.
    std::string records() const {
        const auto& mode = site.modes[0];
        return wind_first_line(0, 66, 0, 3, 45, 6, 0, 0) + mode_line_for(mode, 6650) +
               compact_heights(two_compact_items, mode) + wind_first_line(1, 90, 0, 3, 45, 6, 10, 0) +
               mode_line_for(mode, 9000) + compact_heights(two_compact_items, mode);
    }
};

// ---------------------------------------------------------------------------
// The header rule and the record offsets

TEST(output_files, a_missing_or_empty_file_gets_the_header_line_and_a_non_empty_one_is_appended_to) {
    // An earlier record that no pass numbered keeps its three blanks.
    const std::string earlier = "earlier text\r\n   66   0  3  44 23 59 30\r\n";
    struct header_case {
        const char* what;
        std::optional<std::string> existing;
    };
    const std::vector<header_case> cases = {{"missing", std::nullopt}, {"empty", std::string()}, {"non-empty", earlier}};
    const two_record_day day;
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_area area("header");
        day.write_files(area);
        if (c.existing) write_text(area.path("kes03045.raw"), *c.existing);
        const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
        EXPECT_EQ(r.status, 0);
        const std::string file = fixture::read_file(area.path("kes03045.raw"));
        const std::string before = c.existing && !c.existing->empty() ? *c.existing : to_disk(kestrel_header_line());
        EXPECT_EQ(file, before + to_disk(day.records()));
        // The first record's index stands right after what was there before.
        EXPECT_EQ(file.substr(before.size(), 5), "0  66");
    }
}

// A 55-character header line (line feed included) puts the first record at
// 56; a first line of 26, a mode line of 32 and two height lines of 43 put
// the next at 56 + 27 + 33 + 44 + 44 = 204.
TEST(output_files, record_offsets_count_the_carriage_return_of_every_line) {
    scratch_area area("offsets");
    const two_record_day day;
    day.write_files(area);
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    const std::string file = fixture::read_file(area.path("kes03045.raw"));
    ASSERT_EQ(kestrel_header_line().size(), 55u);
    ASSERT_EQ(file.size(), 204u + 27 + 33 + 44 + 44);
    EXPECT_EQ(file.substr(56, 5), "0  66");
    EXPECT_EQ(file.substr(204, 5), "1  90");
    EXPECT_EQ(file, to_disk(kestrel_header_line() + day.records()));
}

// ---------------------------------------------------------------------------
// Days

// Records of day 45, then 46, then 45 again: each day's text goes to its own
// file, the return to day 45 continues that file without a second header
// line, and every file gets the indices of its records.
TEST(output_files, each_day_has_its_own_file_and_going_back_continues_the_earlier_one) {
    scratch_area area("days");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    const std::int32_t day46 = fixture::utc_seconds(2003, 2, 15);
    data.add_record(bare_record(0, day45(23, 58)));
    data.add_record(bare_record(1, day45(23, 59)));
    data.add_record(bare_record(0, day46));
    data.add_record(bare_record(1, day46 + 60));
    data.add_record(bare_record(4, day45(23, 59, 30)));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, echo_line("WIND", 66, 0, 400, 3, 45, 23, 58, 0) + echo_line("WIND", 66, 90, 400, 3, 45, 23, 59, 0) +
                         echo_line("WIND", 66, 0, 400, 3, 46, 0, 0, 0) + echo_line("WIND", 66, 90, 400, 3, 46, 0, 1, 0) +
                         echo_line("WIND", 90, 0, 400, 3, 45, 23, 59, 30) + assigning_notice + exiting_line);
    const auto& mode = site.modes[0];
    // One group over both days: north 0, east 1, vertical 2.
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 3, 45, 23, 58, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(1, 66, 90, 3, 45, 23, 59, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(2, 90, 0, 3, 45, 23, 59, 30) + mode_line_for(mode, 9000)));
    EXPECT_EQ(fixture::read_file(area.path("kes03046.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 3, 46, 0, 0, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(1, 66, 90, 3, 46, 0, 1, 0) + mode_line_for(mode, 6650)));
    EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"input", "kes03045.raw", "kes03046.raw"}));
}

// Day 100 of 2003 followed by day 100 of 2004 is no change of day: the 2004
// record goes to the 2003 file (its first line still shows its own year).
// Day 101 of 2004 then starts a 2004 file.
TEST(output_files, a_year_change_keeping_the_day_of_year_stays_in_the_earlier_years_file) {
    scratch_area area("years");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare_record(0, fixture::utc_seconds(2003, 4, 10, 12)));  // day 100
    data.add_record(bare_record(0, fixture::utc_seconds(2004, 4, 9, 12)));   // day 100 of a leap year
    data.add_record(bare_record(0, fixture::utc_seconds(2004, 4, 10, 12)));  // day 101
    write_day(area.path("input"), "d03100a.mom", header, data);

    const run_result r = run_kelvane({"d03100a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    const auto& mode = site.modes[0];
    EXPECT_EQ(fixture::read_file(area.path("kes03100.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 3, 100, 12, 0, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(0, 66, 0, 4, 100, 12, 0, 0) + mode_line_for(mode, 6650)));
    EXPECT_EQ(fixture::read_file(area.path("kes04101.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 4, 101, 12, 0, 0) + mode_line_for(mode, 6650)));
    EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"input", "kes03100.raw", "kes04101.raw"}));
}

// ---------------------------------------------------------------------------
// The flush threshold

// A day whose wind text, header line included, reaches exactly `target`
// bytes before record X: some records of a one-height mode, then records
// without heights, then X, then a long tail that needs further flushes.
struct threshold_day {
    fixture::site_desc site;
    fixture::header_file header;
    fixture::data_file data;
    std::string text;               // the expected wind file before the line ends become CR LF
    std::string echo;               // echo lines up to and including record X
    std::string echo_before_x;      // echo lines of the records before X
    std::size_t length_before_x = 0;

    explicit threshold_day(std::size_t target) {
        site = five_beam_site();
        fixture::mode_desc one_height = low_wind_mode(1);
        one_height.mode_parameter = 500;
        site.modes.push_back(one_height);
        site.beams = {{0, 0}, {1, 1}};
        site.beam_count = 2;
        header.add_block(block_of(site));

        // First line 26 + mode line 32 = 58 bytes without heights, 101 with one.
        const std::size_t header_length = kestrel_header_line().size();
        int with_height = 0;
        while ((target - header_length - 101 * static_cast<std::size_t>(with_height)) % 58 != 0) ++with_height;
        const int without_height = static_cast<int>((target - header_length - 101 * with_height) / 58);

        text = kestrel_header_line();
        int k = 0;
        auto add = [&](std::int16_t beam) {
            const std::int32_t time = day45(0) + 30 * k;
            const int h = 30 * k / 3600;
            const int m = 30 * k / 60 % 60;
            const int s = 30 * k % 60;
            const fixture::mode_desc& mode = site.modes[static_cast<std::size_t>(beam)];
            const int azimuth = beam == 0 ? 0 : 90;
            if (beam == 0) {
                data.add_record(bare_record(0, time));
                text += wind_first_line(0, 66, azimuth, 3, 45, h, m, s) + mode_line_for(mode, 6650);
            } else {
                const std::vector<fixture::compact_item> item = {{static_cast<std::int16_t>(k % 900), 30, 12, 40}};
                data.add_record(compact_record(1, time, item));
                text += wind_first_line(1, 66, azimuth, 3, 45, h, m, s) + mode_line_for(mode, 6650) +
                        compact_heights(item, mode);
            }
            echo += echo_line("WIND", 66, azimuth, mode.mode_parameter, 3, 45, h, m, s);
            ++k;
        };
        for (int i = 0; i < with_height; ++i) add(1);
        for (int i = 0; i < without_height; ++i) add(0);
        length_before_x = text.size();
        echo_before_x = echo;
        add(0);  // record X
        const std::string echo_through_x = echo;
        for (int i = 0; i < 1100; ++i) add(1);
        echo = echo_through_x;
    }
};

// The buffer goes out before a record when it holds 57344 bytes or more.
// With the wind file a link to /dev/full the flush that fails shows where
// the walk was: at 57344 the flush comes before X (no echo line for X), at
// 57343 only before the record after X.
TEST(output_files, the_buffer_goes_out_before_a_record_at_57344_bytes_and_not_at_57343) {
    for (const std::size_t target : {std::size_t{57344}, std::size_t{57343}}) {
        SCOPED_TRACE(target);
        const threshold_day day(target);
        ASSERT_EQ(day.length_before_x, target);

        scratch_area area("threshold");
        write_day(area.path("input"), "d03045a.mom", day.header, day.data);
        const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
        EXPECT_EQ(r.status, 0);
        // Several flushes, and every index where it belongs.
        EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(day.text));

        scratch_area failing("threshold-full");
        write_day(failing.path("input"), "d03045a.mom", day.header, day.data);
        ASSERT_EQ(::symlink("/dev/full", failing.path("kes03045.raw").c_str()), 0);
        const run_result f = run_kelvane({"d03045a.mom", "input"}, {failing.root()});
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.out, (target == 57344 ? day.echo_before_x : day.echo) +
                             "Kelvane32 Error: Cannot write output file kes03045.raw\n" + exiting_line);
    }
}

// ---------------------------------------------------------------------------
// Height lines

// The decoded values of each encoding in the height lines: compact and full
// wind records, a full record with dc power, and RASS records with and
// without a second moment set (block 2 then has zeros but for the power,
// which uses block 1's noise).
TEST(output_files, height_lines_hold_the_decoded_moments_of_every_encoding) {
    scratch_area area("heights");
    fixture::site_desc site = five_beam_site(2);
    fixture::mode_desc rass = low_wind_mode(2);
    rass.pulse_period_ns = 10000;
    rass.mode_parameter = 700;
    rass.gate_spacing_ns = 700;
    rass.coherent_integrations = 20;
    rass.mode_count = 10;
    rass.pts = 2048;
    site.modes.push_back(rass);
    site.beams.push_back({4, 1});  // beam 5: vertical RASS
    site.beam_count = 6;
    site.window2_start = 1100;
    site.window2_points = 40;
    fixture::header_file header;
    header.add_block(block_of(site));
    const fixture::mode_desc& wind = site.modes[0];

    const std::vector<fixture::full_item> full_items = {{2310, 1800, 2157, 4165, std::nullopt},
                                                        {-415, 2600, -725, 4103, std::nullopt}};
    const std::vector<fixture::full_item> dc_items = {{1000, 1500, 1234, 4000, 3000}, {-1, 1, -1, 3999, 2999}};
    const std::vector<fixture::compact_item> rass_items = {{20, 10, 16, 47}, {-10, 13, 14, 47}};
    const std::vector<fixture::compact_item_2> acoustic = {{7947, 38, 21, -95}, {7850, 37, -9, -252}};

    fixture::data_file data;
    data.add_record(compact_record(0, day45(10, 0), two_compact_items));
    fixture::record_desc full = bare_record(1, day45(10, 1));
    full.type_code = 1100;
    full.coherent_integrations = 64;
    full.mode_count = 20;
    for (const auto& item : full_items) fixture::put_item(full.data_block, item);
    data.add_record(full);
    fixture::record_desc with_dc = bare_record(2, day45(10, 2));
    with_dc.type_code = 1200;
    with_dc.coherent_integrations = 100;
    with_dc.mode_count = 30;
    for (const auto& item : dc_items) fixture::put_item(with_dc.data_block, item);
    data.add_record(with_dc);
    fixture::record_desc two_sets = bare_record(5, day45(10, 3));
    two_sets.type_code = 1016;
    two_sets.coherent_integrations = 20;
    two_sets.mode_count = 10;
    for (const auto& item : rass_items) fixture::put_item(two_sets.data_block, item);
    for (const auto& item : acoustic) fixture::put_item(two_sets.data_block, item);
    data.add_record(two_sets);
    data.add_record(compact_record(5, day45(10, 4), rass_items));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    std::string raw = kestrel_header_line();
    raw += wind_first_line(0, 66, 0, 3, 45, 10, 0, 0) + mode_line_for(wind, 6650) + compact_heights(two_compact_items, wind);
    raw += wind_first_line(1, 66, 90, 3, 45, 10, 1, 0) + mode_line_for(wind, 6650, 64, 20);
    for (const auto& item : full_items)
        raw += wind_height_line(decode_full(item, velocity_scale(frequency_915, 40000, 64, 1)), 64);
    raw += wind_first_line(2, 66, 180, 3, 45, 10, 2, 0) + mode_line_for(wind, 6650, 100, 30);
    for (const auto& item : dc_items)
        raw += wind_height_line(decode_full(item, velocity_scale(frequency_915, 40000, 100, 1)), 64);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(raw));

    const float rass_scale = velocity_scale(frequency_915, 10000, 20, 1);
    std::string rat = kestrel_header_line();
    for (int minute : {3, 4}) {
        std::string block1 = rass_first_line(5, 90, 0, 3, 45, 10, minute, 0) + mode_line_for(rass, 9000);
        std::string block2 = rass_first_line(6, 90, 0, 3, 45, 10, minute, 0) + mode_line_for(rass, 9000);
        for (std::size_t i = 0; i < rass_items.size(); ++i) {
            const moments first = decode_compact(rass_items[i], rass_scale);
            block1 += wind_height_line(first, 2048);
            const second_moments second = minute == 3 ? decode_compact_2(acoustic[i], rass_scale) : second_moments{};
            block2 += rass_second_height_line(second, first.noise, 2048);
        }
        rat += block1 + block2;
    }
    EXPECT_EQ(fixture::read_file(area.path("kes03045.rat")), to_disk(rat));
    // A few values worked out by hand, so that the expectation does not only
    // repeat the conversions above: 915 MHz, 10 us and 20 integrations give a
    // scale of 149.9 / 915 x 5e8 / 10000 / 20 = 409.563 m/s, so 7947 stands
    // for 325.480 m/s and a width of 38 for 155.634 m/s; the power is
    // 21 + 10 log10(2048) + 47 = 101.113 dB, and the aux value -95 is -9.5.
    // The full encoding's 2157 and 4165 are 21.57 and 41.65 dB, with the
    // power 21.57 + 10 log10(64) + 41.65 = 81.282 dB.
    EXPECT_NE(rat.find("\n 325.480  21.000 101.113 155.634  -9.500 0\n"), std::string::npos) << rat;
    EXPECT_NE(raw.find("  21.570  81.282"), std::string::npos) << raw;
}

// Records of 250 heights take more than the 8192 bytes the buffer keeps
// free (a RASS record twice over). Each must still reach its file whole and
// in order, and the wind offsets must stay exact across the flushes.
TEST(output_files, records_larger_than_the_room_kept_free_reach_the_files_whole) {
    scratch_area area("large");
    fixture::site_desc site = five_beam_site(250);
    fixture::mode_desc rass = low_wind_mode(250);
    rass.pulse_period_ns = 10000;
    rass.mode_parameter = 700;
    rass.coherent_integrations = 20;
    rass.mode_count = 10;
    rass.pts = 2048;
    site.modes.push_back(rass);
    site.beams.push_back({4, 1});
    site.beam_count = 6;
    site.window2_start = 1100;
    site.window2_points = 40;
    fixture::header_file header;
    header.add_block(block_of(site));
    const fixture::mode_desc& wind = site.modes[0];
    const float rass_scale = velocity_scale(frequency_915, 10000, 20, 1);

    fixture::data_file data;
    std::string raw = kestrel_header_line();
    std::string rat = kestrel_header_line();
    for (int k = 0; k < 20; ++k) {
        const std::int32_t time = day45(18) + 30 * k;
        std::vector<fixture::compact_item> items;
        for (int h = 0; h < 250; ++h)
            items.push_back({static_cast<std::int16_t>((k * 251 + h * 17) % 3000 - 1500),
                             static_cast<std::uint8_t>(h % 100), static_cast<std::int8_t>(h % 30 - 5),
                             static_cast<std::int8_t>(30 + k % 7)});
        if (k % 3 == 2) {
            fixture::record_desc record = bare_record(5, time);
            record.type_code = 1016;
            record.coherent_integrations = 20;
            record.mode_count = 10;
            std::vector<fixture::compact_item_2> second;
            for (int h = 0; h < 250; ++h)
                second.push_back({static_cast<std::int16_t>(7900 - h), static_cast<std::uint8_t>(h % 50),
                                  static_cast<std::int8_t>(h % 20), static_cast<std::int16_t>(-h)});
            for (const auto& item : items) fixture::put_item(record.data_block, item);
            for (const auto& item : second) fixture::put_item(record.data_block, item);
            data.add_record(record);
            std::string block1 = rass_first_line(5, 90, 0, 3, 45, 18, k / 2, k % 2 * 30) + mode_line_for(rass, 9000);
            std::string block2 = rass_first_line(6, 90, 0, 3, 45, 18, k / 2, k % 2 * 30) + mode_line_for(rass, 9000);
            for (int h = 0; h < 250; ++h) {
                const moments first = decode_compact(items[static_cast<std::size_t>(h)], rass_scale);
                block1 += wind_height_line(first, 2048);
                block2 += rass_second_height_line(decode_compact_2(second[static_cast<std::size_t>(h)], rass_scale),
                                                  first.noise, 2048);
            }
            rat += block1 + block2;
        } else {
            const auto beam = static_cast<std::int16_t>(k % 2 == 0 ? 0 : 4);
            data.add_record(compact_record(beam, time, items));
            const std::int16_t elevation = beam == 0 ? 6650 : 9000;
            raw += wind_first_line(beam == 0 ? 0 : 1, elevation / 100, 0, 3, 45, 18, k / 2, k % 2 * 30) +
                   mode_line_for(wind, elevation) + compact_heights(items, wind);
        }
    }
    ASSERT_GT(raw.size(), 2 * 57344u);
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(raw));
    EXPECT_EQ(fixture::read_file(area.path("kes03045.rat")), to_disk(rat));
}

// ---------------------------------------------------------------------------
// Runs, failures and names

TEST(output_files, a_second_run_appends_a_second_copy_without_a_header_and_numbers_it) {
    scratch_area area("again");
    two_record_day day;
    fixture::mode_desc rass = low_wind_mode();
    rass.pts = 2048;
    rass.mode_parameter = 700;
    day.site.modes.push_back(rass);
    day.site.beams.push_back({4, 1});
    day.site.beam_count = 6;
    day.header = fixture::header_file();
    day.header.add_block(block_of(day.site));
    day.data.add_record(bare_record(5, day45(6, 20)));
    day.write_files(area);
    for (int run = 0; run < 2; ++run) {
        const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
        EXPECT_EQ(r.status, 0);
    }
    const std::string rass_record =
        rass_first_line(5, 90, 0, 3, 45, 6, 20, 0) + mode_line_for(rass, 9000) + rass_first_line(6, 90, 0, 3, 45, 6, 20, 0) +
        mode_line_for(rass, 9000);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")),
              to_disk(kestrel_header_line() + day.records() + day.records()));
    EXPECT_EQ(fixture::read_file(area.path("kes03045.rat")), to_disk(kestrel_header_line() + rass_record + rass_record));
}

// A failing write is reported, not taken for success. When the RASS file
// fails at the final flush the wind file is whole but the run ends before
// the beam indices are written.
TEST(output_files, an_output_file_that_cannot_be_written_ends_the_run_with_status_1) {
    fixture::site_desc site = five_beam_site();
    fixture::mode_desc rass = low_wind_mode();
    rass.pts = 2048;
    rass.mode_parameter = 700;
    site.modes.push_back(rass);
    site.beams.push_back({4, 1});
    site.beam_count = 6;
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare_record(0, day45(1, 0)));
    data.add_record(bare_record(5, day45(1, 1)));

    const std::string wind_text = wind_first_line(-1, 66, 0, 3, 45, 1, 0, 0) + mode_line_for(site.modes[0], 6650);
    const std::string echo =
        echo_line("WIND", 66, 0, 400, 3, 45, 1, 0, 0) + echo_line("RASS", 90, 0, 700, 3, 45, 1, 1, 0) + assigning_notice;
    for (const std::string name : {"kes03045.raw", "kes03045.rat"}) {
        SCOPED_TRACE(name);
        scratch_area area("full");
        write_day(area.path("input"), "d03045a.mom", header, data);
        ASSERT_EQ(::symlink("/dev/full", area.path(name).c_str()), 0);
        const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, echo + "Kelvane32 Error: Cannot write output file " + name + "\n" + exiting_line);
        if (name == "kes03045.raw") {
            // The RASS buffer comes after the wind buffer and is lost.
            EXPECT_EQ(fixture::read_file(area.path("kes03045.rat")), "");
        } else {
            EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(kestrel_header_line() + wind_text));
        }
    }
}

// Separators in the first three characters of the site name would take the
// file out of the current directory; they become '_'. The header line shows
// the name as it is.
TEST(output_files, separators_in_the_site_name_become_underscores_in_the_file_name) {
    struct name_case {
        std::string site_name;
        std::string file_name;
    };
    const std::vector<name_case> cases = {
        {"A/b Site", "a_b03045.raw"}, {"\\ab", "_ab03045.raw"}, {"../up", ".._03045.raw"},
        {"..\\x", ".._03045.raw"},    {"/", "_03045.raw"},      {"x\\/", "x__03045.raw"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.site_name);
        scratch_area area("names");
        fixture::site_desc site = five_beam_site();
        site.site_name = c.site_name;
        fixture::header_file header;
        header.add_block(block_of(site));
        fixture::data_file data;
        data.add_record(bare_record(0, day45(12)));
        write_day(area.path("input"), "d03045a.mom", header, data);
        std::filesystem::create_directory(area.path("work"));
        const run_result r = run_kelvane({"d03045a.mom", area.path("input"), "/v"}, {area.path("work")});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, exiting_line);
        std::string lower = c.site_name;
        for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        EXPECT_EQ(list_dir(area.path("work")), std::vector<std::string>{c.file_name});
        EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"input", "work"}));
        EXPECT_EQ(fixture::read_file(area.path("work/" + c.file_name)),
                  to_disk(file_header_line(lower, 41, -104, 1580, frequency_915) +
                          wind_first_line(0, 66, 0, 3, 45, 12, 0, 0) + mode_line_for(site.modes[0], 6650)));
    }
}

}  // namespace
