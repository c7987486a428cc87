// The walk over a batch program's inputs, on files built with the fixture
// builder: the records and the end of each input, what becomes of a file cut
// short, damaged, missing, empty or wholly passed over, that reader messages
// are warnings that do not end the input, and that every message names the
// input as the program was given it.
#include "walk/input_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_builder.h"

namespace {

using kelvane::input_end;
using kelvane::input_place;
using kelvane::input_result;
using kelvane::qlm_diagnostic_code;
using kelvane::record_value;

const std::int32_t t0 = fixture::utc_seconds(2003, 5, 3, 10, 0, 0);

fixture::header_file one_block() {
    fixture::mode_desc mode;
    mode.pulse_period_ns = 700;
    mode.mode_parameter = 400;
    mode.first_gate_delay_ns = 1000;
    mode.gate_spacing_ns = 700;
    mode.nhts = 2;
    mode.mode_count = 1;
    mode.pts = 64;
    fixture::header_block_desc block;
    block.site.site_name = "Kestrel Ridge";
    block.site.beam_count = 2;
    block.site.modes = {mode};
    block.site.beams = {{0, 0}, {1, 0}};
    block.site.directions = {{"north", 0, 6650}, {"vertical", 0, 9000}};
    fixture::header_file header;
    header.add_block(block);
    return header;
}

// Records of beam 0 a minute apart, each with two compact moment items.
fixture::data_file records(int count, std::int16_t beam = 0) {
    fixture::data_file data;
    for (int k = 0; k < count; ++k) {
        fixture::record_desc record;
        record.beam = beam;
        record.time = t0 + 60 * k;
        for (std::int16_t i = 0; i < 2; ++i)
            fixture::put_item(record.data_block, fixture::compact_item{static_cast<std::int16_t>(10 * k + i), 4, 3, 2});
        data.add_record(record);
    }
    return data;
}

struct walked {
    std::vector<std::string> events;  // "start N", "record N TIME", "end N"
    std::vector<input_end> ends;  // their place names no input once the walk is over
    std::vector<std::vector<std::string>> lines;  // the warning lines of each input
};

walked walk(const std::vector<std::string>& inputs) {
    walked out;
    kelvane::input_walk_handlers handlers;
    handlers.start = [&out](const input_place& p) { out.events.push_back("start " + *p.name); };
    handlers.record = [&out](const record_value& r, const input_place& p) {
        out.events.push_back("record " + std::to_string(p.index) + " " + std::to_string(r.time_stamp - t0));
    };
    handlers.end = [&out](const input_end& e) {
        out.events.push_back("end " + *e.place.name);
        out.ends.push_back(e);
        out.lines.push_back(kelvane::input_warning_lines(e));
    };
    kelvane::walk_inputs(inputs, {}, handlers);
    return out;
}

class input_walk_test : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture::make_scratch_dir("input-walk"); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes dNNN a.mom and its header file into a folder of its own.
    std::string write_day(const std::string& folder, const fixture::header_file& header,
                          const fixture::data_file& data) {
        const std::string path = dir_ + "/" + folder + "/d03123a.mom";
        EXPECT_TRUE(fixture::write_file(path, data.bytes));
        EXPECT_TRUE(fixture::write_file(dir_ + "/" + folder + "/h03123a.mom", header.bytes));
        return path;
    }
    std::string dir_;
};

TEST_F(input_walk_test, inputs_are_walked_in_order_and_a_file_cut_inside_a_record_keeps_the_records_before) {
    const std::string whole = write_day("a", one_block(), records(2));
    fixture::data_file cut = records(3);
    cut.truncate(static_cast<std::size_t>(cut.record_offsets[2]) + 9);
    const std::string cut_path = write_day("b", one_block(), cut);

    const walked w = walk({whole, cut_path});
    EXPECT_EQ(w.events, (std::vector<std::string>{"start " + whole, "record 0 0", "record 0 60", "end " + whole,
                                                  "start " + cut_path, "record 1 0", "record 1 60",
                                                  "end " + cut_path}));
    ASSERT_EQ(w.ends.size(), 2u);
    EXPECT_EQ(w.ends[0].result, input_result::complete);
    EXPECT_EQ(w.ends[1].result, input_result::cut_short);
    EXPECT_EQ(w.ends[1].length, static_cast<std::int64_t>(cut.bytes.size()));
    EXPECT_EQ(w.ends[1].place.size, static_cast<std::int64_t>(cut.bytes.size()));
    EXPECT_EQ(w.ends[1].cut_at, cut.record_offsets[2]);
    EXPECT_EQ(w.ends[1].records, 2);
    EXPECT_NE(kelvane::input_result_text(w.ends[1]).find(std::to_string(cut.bytes.size()) + " bytes ends inside a record"),
              std::string::npos);
    EXPECT_FALSE(kelvane::is_input_error(w.ends[1].result));
    // The cut is the input's one warning line, naming the cut record.
    EXPECT_TRUE(w.lines[0].empty());
    EXPECT_EQ(w.lines[1],
              (std::vector<std::string>{cut_path + ": " + kelvane::input_result_text(w.ends[1]) + " (record at byte " +
                                        std::to_string(cut.record_offsets[2]) + ")"}));
}

TEST_F(input_walk_test, after_an_unreadable_header_block_the_records_go_on_and_the_message_names_the_input_as_given) {
    // The third and fifth records point at header blocks beyond the end of
    // the header file: header block read errors, after which the block
    // before stays in force and the records are delivered. The reader
    // reports the first of a file.
    fixture::data_file data = records(2);
    fixture::record_desc bad;
    bad.time = t0 + 120;
    bad.header_offset = 100000;
    for (std::int16_t i = 0; i < 2; ++i) fixture::put_item(bad.data_block, fixture::compact_item{i, 4, 3, 2});
    data.add_record(bad);
    fixture::record_desc good = bad;
    good.time = t0 + 180;
    good.header_offset = 0;
    data.add_record(good);
    bad.time = t0 + 240;
    bad.header_offset = 200000;
    data.add_record(bad);
    write_day("upper", one_block(), data);
    // Given in capitals: opened as the converter opens it, named as given.
    const std::string given = dir_ + "/UPPER/D03123A.MOM";
    if (std::filesystem::exists(given)) GTEST_SKIP() << "a file system that ignores letter case";

    const walked w = walk({given});
    EXPECT_EQ(w.events, (std::vector<std::string>{"start " + given, "record 0 0", "record 0 60", "record 0 120",
                                                  "record 0 180", "record 0 240", "end " + given}));
    ASSERT_EQ(w.ends.size(), 1u);
    EXPECT_EQ(w.ends[0].result, input_result::complete);
    EXPECT_EQ(w.ends[0].records, 5);
    ASSERT_EQ(w.ends[0].warnings.size(), 1u);
    const auto& message = w.ends[0].warnings[0];
    EXPECT_EQ(message.code, qlm_diagnostic_code::header_read_error);
    EXPECT_EQ(message.data_file, given);
    EXPECT_EQ(message.record_offset, data.record_offsets[2]);
    EXPECT_EQ(w.lines[0], (std::vector<std::string>{given + ": " + message.explanation + " (record at byte " +
                                                    std::to_string(data.record_offsets[2]) + ")"}));
    const std::vector<kelvane::qlm_diagnostic> twice = {message, message};
    EXPECT_EQ(kelvane::describe_input_messages("prog", twice, given, 1),
              "prog: " + w.lines[0][0] + "\nprog: ... and 1 more\n");
}

TEST_F(input_walk_test, what_becomes_of_inputs_that_give_no_record_and_of_a_beam_without_description) {
    const std::string missing = dir_ + "/none/d03123a.mom";
    const std::string empty = write_day("empty", one_block(), fixture::data_file{});
    // Beam 5 has no description: passed over with a warning, the rest kept.
    fixture::data_file mixed = records(1);
    fixture::record_desc stray;
    stray.beam = 5;
    stray.time = t0 + 600;
    for (std::int16_t i = 0; i < 2; ++i) fixture::put_item(stray.data_block, fixture::compact_item{i, 4, 3, 2});
    mixed.add_record(stray);
    const std::string warned = write_day("warned", one_block(), mixed);

    // Every record passed over: records were read, but none is kept.
    const std::string passed_over = write_day("passed", one_block(), records(2, 5));
    // Cut inside its only record.
    fixture::data_file cut_first = records(1);
    cut_first.truncate(static_cast<std::size_t>(cut_first.record_offsets[0]) + 9);
    const std::string cut_first_path = write_day("cutfirst", one_block(), cut_first);

    const walked w = walk({missing, empty, warned, passed_over, cut_first_path});
    ASSERT_EQ(w.ends.size(), 5u);
    EXPECT_EQ(w.ends[0].result, input_result::open_failed);
    EXPECT_EQ(w.ends[1].result, input_result::empty);
    EXPECT_EQ(kelvane::input_result_text(w.ends[1]), "the data file is empty");
    EXPECT_EQ(w.ends[2].result, input_result::complete);
    ASSERT_EQ(w.ends[2].warnings.size(), 1u);
    EXPECT_EQ(w.ends[2].warnings[0].code, qlm_diagnostic_code::beam_without_description);
    EXPECT_EQ(w.ends[2].warnings[0].data_file, warned);
    EXPECT_EQ(w.ends[3].result, input_result::no_record);
    EXPECT_EQ(w.ends[3].warnings.size(), 2u);
    EXPECT_NE(w.ends[4].result, input_result::complete);
    EXPECT_NE(w.ends[4].result, input_result::cut_short);
    for (const std::size_t k : {0u, 1u, 3u, 4u}) EXPECT_TRUE(kelvane::is_input_error(w.ends[k].result)) << k;
    EXPECT_FALSE(kelvane::is_input_error(w.ends[2].result));
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), std::string("record 2 0")), 1);
    EXPECT_EQ(std::count_if(w.events.begin(), w.events.end(),
                            [](const std::string& e) { return e.rfind("record", 0) == 0; }),
              1);
}

TEST_F(input_walk_test, an_exception_of_the_program_ends_the_walk) {
    const std::string a = write_day("a", one_block(), records(3));
    const std::string b = write_day("b", one_block(), records(3));
    int seen = 0;
    kelvane::input_walk_handlers handlers;
    handlers.record = [&seen](const record_value&, const input_place&) {
        if (++seen == 2) throw std::runtime_error("full disk");
    };
    EXPECT_THROW(kelvane::walk_inputs({a, b}, {}, handlers), std::runtime_error);
    EXPECT_EQ(seen, 2);
}

}  // namespace
