// The diagnostics sink: the console sink prints what the reader always
// printed, a program's sink gets the same messages with their file and
// record instead, reports given once belong to the opened file, and two
// readers share neither their sinks nor their reports nor their buffers.
#include "reader/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "reader/reader.h"
#include "reader/internal/reader_state.h"
#include "reader_test_files.h"

namespace {

using kelvane::qlm_diagnostic;
using kelvane::qlm_diagnostic_code;
using reader_test::first_record;
using reader_test::next_record;
using reader_test::open_day;

class diagnostics_test : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture::make_scratch_dir("diagnostics");
        // 300 heights: every record has more items than the moment arrays hold.
        site_ = reader_test::vertical_site({reader_test::standard_mode(300, 64)});
        header_ = reader_test::header_holding(site_);
        for (int k = 0; k < 3; ++k)
            offsets_.push_back(data_.add_record(reader_test::blank_moments_record(reader_test::t0 + 30 * k, 300)));
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string day(const std::string& name) {
        return reader_test::write_file_pair(dir_, name, header_, data_.bytes);
    }

    static int walk_day(kelvane::qlm_reader& reader, const std::string& path) {
        open_day(reader, path, 0);
        int records = 0;
        for (bool have = first_record(reader); have; have = next_record(reader)) ++records;
        return records;
    }
    int walk_day(const std::string& path) { return walk_day(reader_, path); }

    std::string dir_;
    fixture::site_desc site_;
    fixture::header_file header_;
    fixture::data_file data_;
    std::vector<std::int32_t> offsets_;
    kelvane::qlm_reader reader_;  // with the console sink, as every reader starts
};

TEST_F(diagnostics_test, the_console_sink_prints_the_capacity_report_once_per_file) {
    const std::string a = day("03123a.mom");
    const std::string b = day("03124a.mom");
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk_day(a), 3);
    EXPECT_EQ(walk_day(b), 3);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string report = "\aRecord at offset 0 needs 300 items; only the first 256 are decoded\n";
    EXPECT_EQ(err, report + report);
}

TEST_F(diagnostics_test, a_program_sink_gets_each_message_with_its_file_and_record_and_nothing_is_printed) {
    std::vector<qlm_diagnostic> messages;
    reader_.sink = [&](const qlm_diagnostic& d) { messages.push_back(d); };
    const std::string a = day("03123a.mom");
    const std::string b = day("03124a.mom");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk_day(a), 3);
    EXPECT_EQ(walk_day(b), 3);
    // Opening the first file again is a new opened file: its report comes again.
    EXPECT_EQ(walk_day(a), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(messages.size(), 3u);
    const std::string files[] = {a, b, a};
    for (std::size_t k = 0; k < messages.size(); ++k) {
        EXPECT_EQ(messages[k].code, qlm_diagnostic_code::items_beyond_capacity);
        EXPECT_EQ(messages[k].data_file, files[k]);
        EXPECT_EQ(messages[k].record_offset, offsets_[0]);
        EXPECT_EQ(messages[k].console_text, "\aRecord at offset 0 needs 300 items; only the first 256 are decoded\n");
        EXPECT_EQ(messages[k].explanation, "a record has 300 items; only the first 256 are decoded");
        EXPECT_FALSE(messages[k].wants_acknowledgement);
    }
}

TEST_F(diagnostics_test, an_empty_sink_drops_the_messages) {
    reader_.sink = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk_day(day("03123a.mom")), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(diagnostics_test, a_refused_path_names_the_path_and_no_record) {
    std::vector<qlm_diagnostic> messages;
    reader_.sink = [&](const qlm_diagnostic& d) { messages.push_back(d); };
    EXPECT_EQ(kelvane::open_qlm_file(reader_, dir_ + "/", 0), 0);
    EXPECT_EQ(kelvane::open_qlm_file(reader_, std::string(300, 'd'), 0), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, qlm_diagnostic_code::data_path_without_file_name);
    EXPECT_EQ(messages[0].data_file, dir_ + "/");
    EXPECT_EQ(messages[0].record_offset, -1);
    EXPECT_EQ(messages[1].code, qlm_diagnostic_code::data_path_too_long);
    EXPECT_EQ(messages[1].console_text, "\aData file path is longer than 255 characters\n");
}

// Each reader reports through its own sink, keeps its own once-per-file
// reports and its own block buffer: walking one file in one reader neither
// silences nor shows the other reader's reports, nor touches its buffer.
TEST_F(diagnostics_test, two_readers_keep_their_own_sinks_reports_and_buffers) {
    // The last record's moment set is cut short by the end of the file, so
    // the block buffer takes it.
    fixture::record_desc short_record = reader_test::blank_moments_record(reader_test::t0 + 90, 300);
    short_record.data_block.resize(10);
    data_.add_record(short_record);
    const std::string a = day("03123a.mom");
    const std::string b = day("03124a.mom");
    std::vector<qlm_diagnostic> first_messages;
    std::vector<qlm_diagnostic> second_messages;
    kelvane::qlm_reader& first = reader_;
    kelvane::qlm_reader second;
    first.sink = [&](const qlm_diagnostic& d) { first_messages.push_back(d); };
    second.sink = [&](const qlm_diagnostic& d) { second_messages.push_back(d); };

    // The first reader stands on its first record; the second then reads its
    // whole file, and the first goes on to the end of its own.
    open_day(first, a, 0);
    ASSERT_TRUE(first_record(first));
    ASSERT_EQ(first_messages.size(), 1u);
    EXPECT_TRUE(first.block_scratch.empty());
    EXPECT_EQ(walk_day(second, b), 4);
    EXPECT_FALSE(second.block_scratch.empty());
    EXPECT_TRUE(first.block_scratch.empty());
    EXPECT_EQ(first_messages.size(), 1u);
    int records = 1;
    while (next_record(first)) ++records;
    EXPECT_EQ(records, 4);
    EXPECT_FALSE(first.block_scratch.empty());

    // Each file gave its capacity report once and its short read, each to its
    // own reader's sink, naming its own file.
    for (const auto* messages : {&first_messages, &second_messages}) {
        ASSERT_EQ(messages->size(), 2u);
        EXPECT_EQ((*messages)[0].code, qlm_diagnostic_code::items_beyond_capacity);
        EXPECT_EQ((*messages)[1].code, qlm_diagnostic_code::moment_read_short);
        EXPECT_EQ((*messages)[1].record_offset, data_.record_offsets[3]);
    }
    EXPECT_EQ(first_messages[0].data_file, a);
    EXPECT_EQ(first_messages[1].data_file, a);
    EXPECT_EQ(second_messages[0].data_file, b);
    EXPECT_EQ(second_messages[1].data_file, b);
    EXPECT_NE(first.moment_block.get(), second.moment_block.get());
}

}  // namespace
