// The walk over real files built with the fixture builder: what a record
// value holds, which records the walk passes over or drops, what it tells of
// header block switches, and that a program's own sink gets every message
// with its file and record while nothing is printed and nothing waits.
#include "walk/walk.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "platform/calendar.h"
#include "reader/reader.h"
#include "walk/month_day.h"
#include "walk_days.h"

namespace {

using kelvane::qlm_diagnostic;
using kelvane::qlm_diagnostic_code;
using kelvane::qlm_walk;
using kelvane::record_kind;
using kelvane::record_value;
using kelvane::walk_status;

using walk_days::bare;
using walk_days::block_of;
using walk_days::make_site;
using walk_days::t0;

class walk_test : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture::make_scratch_dir("walk"); }
    void TearDown() override {
        walk_ = qlm_walk{};  // its files closed before their folder goes
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string write_day(const fixture::header_file& header, const fixture::data_file& data) {
        const std::string path = dir_ + "/d03123a.mom";
        EXPECT_TRUE(fixture::write_file(path, data.bytes));
        EXPECT_TRUE(fixture::write_file(dir_ + "/h03123a.mom", header.bytes));
        return path;
    }

    // The walk's messages go to messages_.
    kelvane::qlm_diagnostics_sink sink() {
        return [this](const qlm_diagnostic& d) { messages_.push_back(d); };
    }

    // Opens and starts walk_, then takes every record it delivers, with
    // copies of the values the views show at the time. The views of the
    // last record stay valid until the next walk_all.
    struct delivered {
        record_value value;
        std::vector<float> velocity;
        std::vector<float> noise;
    };
    std::vector<delivered> walk_all(const std::string& path) {
        std::vector<delivered> out;
        EXPECT_EQ(kelvane::open_walk(walk_, path, 0, kelvane::spectrum_values::read, sink()), walk_status::ok);
        EXPECT_EQ(kelvane::start_walk(walk_), walk_status::ok);
        record_value record;
        while (kelvane::next_walk_record(walk_, record)) {
            out.push_back({record,
                           {record.decoded.velocity.begin(), record.decoded.velocity.end()},
                           {record.decoded.noise.begin(), record.decoded.noise.end()}});
        }
        return out;
    }

    std::string dir_;
    std::vector<qlm_diagnostic> messages_;
    qlm_walk walk_;
};

std::vector<float> copied(std::span<const float> values) { return {values.begin(), values.end()}; }

std::vector<float> from_getter(const kelvane::qlm_reader& reader,
                               std::int16_t (*getter)(const kelvane::qlm_reader&, std::span<float>), std::size_t n) {
    std::vector<float> values(n, -99.0f);
    getter(reader, values);
    return values;
}

TEST_F(walk_test, a_record_value_holds_the_time_the_beam_description_and_the_decoded_values) {
    const fixture::site_desc site = make_site(3, 64);
    fixture::header_file header;
    header.add_block(block_of(site, {7, 9}));
    fixture::data_file data;
    // Type 3200: full items with dc power, no second set, met values after
    // the moments; the mode words of the prefix replace the mode's.
    fixture::record_desc record = bare(0, t0 + 3725);
    record.type_code = 3200;
    record.coherent_integrations = 5;
    record.mode_count = 2;
    for (std::int16_t i = 0; i < 3; ++i)
        fixture::put_item(record.data_block,
                          fixture::full_item{static_cast<std::int16_t>(100 * (i + 1)), 40, 1200, -3000,
                                             static_cast<std::int16_t>(1000 * i)});
    fixture::put_f32(record.data_block, 12.5f);
    fixture::put_f32(record.data_block, -3.25f);
    const std::int32_t offset = data.add_record(record);

    qlm_walk walk;
    ASSERT_EQ(kelvane::open_walk(walk, write_day(header, data), 0, kelvane::spectrum_values::read, sink()),
              walk_status::ok);
    EXPECT_EQ(walk.site.site_name, "Kestrel Ridge");
    EXPECT_EQ(walk.site.radar_name, "north radar");
    EXPECT_EQ(walk.site.radar_value, 7);
    EXPECT_EQ(walk.site.radar_frequency, 91500);
    EXPECT_EQ(walk.site.site_value_a, 41);
    EXPECT_EQ(walk.site.site_value_b, -104);
    EXPECT_EQ(walk.site.site_value_c, 1580);
    ASSERT_EQ(kelvane::start_walk(walk), walk_status::ok);
    record_value r;
    ASSERT_TRUE(kelvane::next_walk_record(walk, r));

    // 2003-05-03 11:02:05, day 123.
    EXPECT_EQ(r.time_stamp, t0 + 3725);
    EXPECT_EQ(r.year, 103);
    EXPECT_EQ(r.day_of_year, 123);
    EXPECT_EQ(r.month, 5);
    EXPECT_EQ(r.day_of_month, 3);
    EXPECT_EQ(r.hour, 11);
    EXPECT_EQ(r.minute, 2);
    EXPECT_EQ(r.second, 5);
    EXPECT_EQ(r.record_ticks, kelvane::calendar_to_ticks({2003, 5, 3, 11, 2, 5, 0}));

    EXPECT_EQ(r.beam, 0);
    EXPECT_EQ(r.mode_index, 0);
    EXPECT_EQ(r.direction_name, "north");
    EXPECT_EQ(r.stored_elevation, 6650);
    EXPECT_DOUBLE_EQ(r.elevation_deg, 66.5);
    EXPECT_EQ(r.elevation, 66);
    // 1000 ns and 700 ns of delay, projected with sin(66.5 degrees).
    EXPECT_EQ(r.first_height_m, 138);
    EXPECT_EQ(r.height_spacing_m, 96);
    EXPECT_EQ(r.nhts, 3);
    EXPECT_EQ(r.nrx, 1);
    EXPECT_EQ(r.pts, 64);
    EXPECT_EQ(r.coherent_integrations, 5);
    EXPECT_EQ(r.mode_count, 2);
    EXPECT_EQ(r.pulse_period_ns, 700);
    EXPECT_EQ(r.mode_parameter, 400);
    EXPECT_EQ(r.kind, record_kind::wind);
    EXPECT_TRUE(r.header_changed);
    EXPECT_EQ(r.record_type, 3200);
    EXPECT_EQ(r.record_offset, offset);

    // The views show what the getters of the walk's reader copy, item for item.
    const kelvane::qlm_reader& reader = *walk.reader;
    EXPECT_EQ(copied(r.decoded.velocity), from_getter(reader, kelvane::get_qlm_velocity, 3));
    EXPECT_EQ(copied(r.decoded.width), from_getter(reader, kelvane::get_qlm_width, 3));
    EXPECT_EQ(copied(r.decoded.snr), from_getter(reader, kelvane::get_qlm_snr, 3));
    EXPECT_EQ(copied(r.decoded.noise), from_getter(reader, kelvane::get_qlm_noise, 3));
    EXPECT_FALSE(r.decoded.second_set_present);
    EXPECT_EQ(copied(r.decoded.velocity_2), std::vector<float>(3, 0.0f));
    EXPECT_EQ(copied(r.decoded.aux_2), std::vector<float>(3, 0.0f));
    ASSERT_EQ(r.decoded.power.size(), 3u);
    EXPECT_FLOAT_EQ(r.decoded.snr[0], 12.0f);
    EXPECT_FLOAT_EQ(r.decoded.power[0], static_cast<float>(std::pow(10.0, 1.2) * 64 * r.decoded.noise[0]));
    // Dc power 10^(stored/1000) per item.
    ASSERT_EQ(r.decoded.dc_power.size(), 3u);
    EXPECT_FLOAT_EQ(r.decoded.dc_power[0], 1.0f);
    EXPECT_FLOAT_EQ(r.decoded.dc_power[2], 100.0f);
    EXPECT_EQ(copied(r.decoded.met_values), (std::vector<float>{12.5f, -3.25f}));
    EXPECT_EQ(std::vector<std::int16_t>(r.decoded.met_instruments.begin(), r.decoded.met_instruments.end()),
              (std::vector<std::int16_t>{7, 9}));
    EXPECT_TRUE(r.decoded.spectra.empty());
    EXPECT_TRUE(r.decoded.raw.empty());
    EXPECT_FALSE(kelvane::next_walk_record(walk, r));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(walk_test, spectra_and_raw_views_cover_the_values_of_the_record_and_its_windows) {
    // Window 2 of at most one point: window 1 becomes the whole spectrum.
    const fixture::site_desc site = make_site(2, 4);
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    // Type 3017 with spectra and raw: compact items, the spectra stored as
    // their windows, then 2 x pts raw values per item.
    fixture::record_desc record = bare(1, t0);
    record.type_code = 3017;
    record.flags = 5;
    record.coherent_integrations = 1;
    record.mode_count = 1;
    for (int i = 0; i < 2; ++i) fixture::put_item(record.data_block, fixture::compact_item{10, 2, 3, -4});
    std::vector<float> spectra;
    std::vector<float> raw;
    for (int k = 0; k < 8; ++k) spectra.push_back(0.5f * static_cast<float>(k + 1));
    for (int k = 0; k < 16; ++k) raw.push_back(-1.0f * static_cast<float>(k));
    for (const float v : spectra) fixture::put_f32(record.data_block, v);
    for (const float v : raw) fixture::put_f32(record.data_block, v);
    data.add_record(record);

    const std::vector<delivered> records = walk_all(write_day(header, data));
    ASSERT_EQ(records.size(), 1u);
    const record_value& r = records[0].value;
    EXPECT_EQ(r.elevation, 90);
    EXPECT_EQ(r.stored_elevation, 9000);
    EXPECT_EQ(r.decoded.window1_start, 1);
    EXPECT_EQ(r.decoded.window1_points, 4);
    EXPECT_EQ(r.decoded.window2_points, 0);
    EXPECT_EQ(copied(r.decoded.spectra), spectra);
    EXPECT_EQ(copied(r.decoded.raw), raw);
    EXPECT_EQ(r.decoded.velocity.size(), 2u);
    EXPECT_TRUE(r.decoded.met_values.empty());
    EXPECT_TRUE(r.decoded.dc_power.empty());
}

// Zeros in the second set's views are not a second set: the record value says
// whether the record carried one, by its type code and the second window.
TEST_F(walk_test, the_record_value_tells_whether_the_record_carried_a_second_moment_set) {
    fixture::site_desc site = make_site(2, 16);
    site.window1_start = 1;
    site.window1_points = 8;
    site.window2_start = 9;
    site.window2_points = 4;
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    struct type_case {
        std::int16_t type_code;
        bool second_set;
    };
    // K = 16 carries one in both encodings, K = 17 only with a nonzero
    // hundreds digit, other kinds never.
    const std::vector<type_case> cases = {{3116, true}, {3016, true}, {3117, true}, {3017, false}, {3100, false}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        fixture::record_desc record = bare(0, t0 + 30 * static_cast<std::int32_t>(k));
        record.type_code = cases[k].type_code;
        record.coherent_integrations = 1;
        record.mode_count = 1;
        const bool compact = (cases[k].type_code / 100) % 10 == 0;
        for (int i = 0; i < 2; ++i) {
            if (compact)
                fixture::put_item(record.data_block, fixture::compact_item{10, 2, 3, -4});
            else
                fixture::put_item(record.data_block, fixture::full_item{10, 2, 300, -400, std::nullopt});
        }
        for (int i = 0; cases[k].second_set && i < 2; ++i) {
            if (compact)
                fixture::put_item(record.data_block, fixture::compact_item_2{0, 0, 0, 0});
            else
                fixture::put_item(record.data_block, fixture::full_item_2{0, 0, 0, 0});
        }
        data.add_record(record);
    }
    const std::vector<delivered> records = walk_all(write_day(header, data));
    ASSERT_EQ(records.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(records[k].value.decoded.second_set_present, cases[k].second_set) << cases[k].type_code;
    EXPECT_TRUE(messages_.empty());
}

// The walk ends without a message at a record that runs past the end of the
// file; where the reader stands then tells a cut file from a whole one.
TEST_F(walk_test, the_data_extent_tells_a_file_cut_inside_a_record_from_a_whole_one) {
    const fixture::site_desc site = make_site(3, 64);
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    for (int k = 0; k < 3; ++k) {
        fixture::record_desc record = bare(0, t0 + 30 * k);
        record.type_code = 16;
        for (int i = 0; i < 3; ++i) fixture::put_item(record.data_block, fixture::compact_item{10, 2, 3, -4});
        data.add_record(record);
    }
    const std::string path = write_day(header, data);
    EXPECT_EQ(walk_all(path).size(), 3u);
    kelvane::qlm_data_extent extent = kelvane::walk_data_extent(walk_);
    EXPECT_EQ(extent.position, extent.length);
    EXPECT_EQ(extent.length, static_cast<std::int64_t>(data.bytes.size()));

    for (const std::size_t cut : {data.bytes.size() - 1, static_cast<std::size_t>(data.record_offsets[2]) + 3}) {
        fixture::data_file short_data = data;
        short_data.truncate(cut);
        EXPECT_EQ(walk_all(write_day(header, short_data)).size(), 2u) << cut;
        extent = kelvane::walk_data_extent(walk_);
        EXPECT_NE(extent.position, extent.length) << cut;
        EXPECT_EQ(extent.length, static_cast<std::int64_t>(cut));
    }
}

TEST_F(walk_test, undescribed_beams_are_reported_and_passed_over_and_repeats_dropped) {
    const fixture::site_desc site = make_site(0, 64);
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare(0, t0));
    data.add_record(bare(1, t0));  // the same time: dropped
    const std::int32_t undescribed = data.add_record(bare(5, t0 + 30));
    data.add_record(bare(0, t0 + 30));  // the passed-over record does not count as the time before
    data.add_record(bare(1, t0 + 30));  // dropped
    data.add_record(bare(2, t0 - 60));  // earlier than the one before: delivered, and a RASS record
    data.add_record(bare(0, t0));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string path = write_day(header, data);
    const std::vector<delivered> records = walk_all(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, "");

    struct expected {
        std::int16_t beam;
        std::int32_t time;
        record_kind kind;
    };
    const expected wanted[] = {{0, t0, record_kind::wind},
                               {0, t0 + 30, record_kind::wind},
                               {2, t0 - 60, record_kind::rass},
                               {0, t0, record_kind::wind}};
    ASSERT_EQ(records.size(), std::size(wanted));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].value.beam, wanted[i].beam) << i;
        EXPECT_EQ(records[i].value.time_stamp, wanted[i].time) << i;
        EXPECT_EQ(records[i].value.kind, wanted[i].kind) << i;
    }
    ASSERT_EQ(messages_.size(), 1u);
    const qlm_diagnostic& m = messages_[0];
    EXPECT_EQ(m.code, qlm_diagnostic_code::beam_without_description);
    EXPECT_EQ(m.stream, kelvane::console_stream::standard_output);
    EXPECT_EQ(m.console_text,
              "Kelvane32 Error: QLM cannot get information for beam 5. Skipping beam and pressing on...\n");
    EXPECT_FALSE(m.wants_acknowledgement);
    EXPECT_EQ(m.data_file, path);
    EXPECT_EQ(m.record_offset, undescribed);
    EXPECT_NE(m.explanation.find("beam 5"), std::string::npos);
}

TEST_F(walk_test, a_header_block_switch_is_told_once_even_when_its_record_is_passed_over) {
    fixture::site_desc site = make_site(0, 64);
    fixture::header_file header;
    const std::int32_t morning = header.add_block(block_of(site));
    site.modes[0].mode_parameter = 700;
    const std::int32_t afternoon = header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare(0, t0, morning));
    data.add_record(bare(1, t0 + 30, morning));
    data.add_record(bare(5, t0 + 60, afternoon));  // switches the block, has no description
    data.add_record(bare(0, t0 + 90, afternoon));
    data.add_record(bare(1, t0 + 120, afternoon));
    data.add_record(bare(0, t0 + 120, morning));  // switches back, but repeats the time: dropped
    data.add_record(bare(1, t0 + 150, morning));

    const std::vector<delivered> records = walk_all(write_day(header, data));
    ASSERT_EQ(records.size(), 5u);
    const bool changed[] = {true, false, true, false, true};
    const std::int32_t mode_parameter[] = {400, 400, 700, 700, 400};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].value.header_changed, changed[i]) << i;
        EXPECT_EQ(records[i].value.mode_parameter, mode_parameter[i]) << i;
    }
    for (const delivered& d : records) EXPECT_EQ(d.value.site->site_name, "Kestrel Ridge");
}

TEST_F(walk_test, a_program_sink_takes_the_header_read_error_and_standard_input_is_left_alone) {
    const fixture::site_desc site = make_site(0, 64);
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare(0, t0));
    // A header offset far past the end of the header file cannot be read.
    const std::int32_t damaged = data.add_record(bare(1, t0 + 30, 1 << 20));
    data.add_record(bare(0, t0 + 60, 1 << 20));

    // Standard input holds one character: the console sink would take it.
    const std::string input = dir_ + "/stdin.txt";
    ASSERT_TRUE(fixture::write_file(input, {'k'}));
    ASSERT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string path = write_day(header, data);
    const std::vector<delivered> records = walk_all(path);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    const int next_input = std::getchar();
    std::freopen("/dev/null", "r", stdin);

    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(next_input, 'k');
    EXPECT_EQ(records.size(), 3u);
    // Reported once for the file, though two records name the offset.
    ASSERT_EQ(messages_.size(), 1u);
    const qlm_diagnostic& m = messages_[0];
    EXPECT_EQ(m.code, qlm_diagnostic_code::header_read_error);
    EXPECT_TRUE(m.wants_acknowledgement);
    EXPECT_TRUE(m.bell_on_standard_output_first);
    // The read result (-1: no version word) and the offset of the block held.
    EXPECT_EQ(m.console_text, "Header Read Error, pressing on...\n  0 -1  0\n");
    EXPECT_NE(m.explanation.find("offset 1048576"), std::string::npos) << m.explanation;
    EXPECT_EQ(m.data_file, path);
    EXPECT_EQ(m.record_offset, damaged);
    EXPECT_EQ(m.explanation.find('\a'), std::string::npos);
}

// Records that lie past 2 GiB of a data file (two records of 1.5 GB each,
// made sparse) are reached and delivered with their whole offsets.
TEST_F(walk_test, records_past_2_gib_of_the_data_file_are_delivered_with_their_offsets) {
    const fixture::site_desc site = make_site(0, 64);
    fixture::header_file header;
    header.add_block(block_of(site));
    const std::int64_t long_length = 1500000000;
    const std::int64_t offsets[] = {0, long_length, 2 * long_length};
    const std::string path = write_day(header, fixture::data_file{});
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        for (int k = 0; k < 3; ++k) {
            fixture::record_desc record = bare(static_cast<std::int16_t>(k % 2), t0 + 30 * k);
            record.type_code = 3000;
            record.coherent_integrations = 1;
            record.mode_count = 1;
            if (k < 2) record.length = static_cast<std::int32_t>(long_length);
            fixture::data_file one;
            one.add_record(record);
            file.seekp(offsets[k]);
            file.write(reinterpret_cast<const char*>(one.bytes.data()), static_cast<std::streamsize>(one.bytes.size()));
        }
        ASSERT_TRUE(file.good()) << "no sparse data file of 3 GB here";
    }
    const std::vector<delivered> records = walk_all(path);
    ASSERT_EQ(records.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(records[static_cast<std::size_t>(k)].value.record_offset, offsets[k]) << k;
        EXPECT_EQ(records[static_cast<std::size_t>(k)].value.time_stamp, t0 + 30 * k) << k;
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(walk_test, start_up_failures_have_their_own_status) {
    qlm_walk walk;
    EXPECT_EQ(kelvane::open_walk(walk, dir_ + "/d03123a.mom", 0, kelvane::spectrum_values::read, sink()),
              walk_status::open_failed);
    EXPECT_EQ(walk.data_path, dir_ + "/d03123a.mom");
    EXPECT_TRUE(messages_.empty());
}

// The walk takes the ticks from the time stamp; the converter always took
// them from the broken-down date, with month and day from the day of the
// year. Both agree for every stamp a record can hold.
TEST(walk_ticks, the_time_stamp_gives_the_ticks_of_its_calendar_date_over_the_whole_32_bit_range) {
    std::int64_t mismatches = 0;
    const std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    for (std::int64_t day_start = lowest; day_start <= highest; day_start += 86400) {
        for (const std::int64_t within : {std::int64_t{0}, std::int64_t{43199}, std::int64_t{86399}}) {
            const std::int64_t stamp = day_start + within;
            if (stamp > highest) continue;
            const kelvane::utc_time t = kelvane::seconds_to_utc(stamp);
            const auto year = static_cast<std::int16_t>(t.year_since_1900);
            const auto day_of_year = static_cast<std::int16_t>(t.day_of_year + 1);
            const kelvane::month_day md = kelvane::day_of_year_to_month_day(year, day_of_year);
            const std::uint64_t from_date = kelvane::calendar_to_ticks(
                {year + 1900, md.month, md.day_of_month, t.hour, t.minute, t.second, 0});
            const bool same = kelvane::ticks_of_time_stamp(static_cast<std::int32_t>(stamp)) == from_date &&
                              md.month == t.month && md.day_of_month == t.day_of_month;
            if (!same && ++mismatches <= 5) ADD_FAILURE() << "stamp " << stamp;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(kelvane::ticks_of_time_stamp(0), 116444736000000000ULL);
}

}  // namespace
