// The diagnostics sink: the console sink prints what the reader always
// printed, a program's sink gets the same messages with their file and
// record instead, reports given once belong to the opened file, and a reset
// leaves nothing of one file's reading for the next.
#include "reader/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "reader/reader.h"
#include "reader/reader_state.h"
#include "reader_test_files.h"

namespace {

using kelvane::qlm_diagnostic;
using kelvane::qlm_diagnostic_code;
using kelvane::qlm_state;
using reader_test::first_record;
using reader_test::next_record;
using reader_test::open_day;

class diagnostics_test : public ::testing::Test {
protected:
    void SetUp() override {
        kelvane::reset_qlm_state();
        dir_ = fixture::make_scratch_dir("diagnostics");
        // 300 heights: every record has more items than the moment arrays hold.
        site_ = reader_test::vertical_site({reader_test::standard_mode(300, 64)});
        header_ = reader_test::header_holding(site_);
        for (int k = 0; k < 3; ++k)
            offsets_.push_back(data_.add_record(reader_test::blank_moments_record(reader_test::t0 + 30 * k, 300)));
    }
    void TearDown() override {
        kelvane::use_console_diagnostics();
        kelvane::reset_qlm_state();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string day(const std::string& name) {
        return reader_test::write_file_pair(dir_, name, header_, data_.bytes);
    }

    int walk_day(const std::string& path) {
        open_day(path, 0);
        int records = 0;
        for (bool have = first_record(); have; have = next_record()) ++records;
        return records;
    }

    std::string dir_;
    fixture::site_desc site_;
    fixture::header_file header_;
    fixture::data_file data_;
    std::vector<std::int32_t> offsets_;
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
    kelvane::set_qlm_diagnostics_sink([&](const qlm_diagnostic& d) { messages.push_back(d); });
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
    kelvane::set_qlm_diagnostics_sink({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk_day(day("03123a.mom")), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(diagnostics_test, a_refused_path_names_the_path_and_no_record) {
    std::vector<qlm_diagnostic> messages;
    kelvane::set_qlm_diagnostics_sink([&](const qlm_diagnostic& d) { messages.push_back(d); });
    EXPECT_EQ(kelvane::open_qlm_file(dir_ + "/", 0), 0);
    EXPECT_EQ(kelvane::open_qlm_file(std::string(300, 'd'), 0), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, qlm_diagnostic_code::data_path_without_file_name);
    EXPECT_EQ(messages[0].data_file, dir_ + "/");
    EXPECT_EQ(messages[0].record_offset, -1);
    EXPECT_EQ(messages[1].code, qlm_diagnostic_code::data_path_too_long);
    EXPECT_EQ(messages[1].console_text, "\aData file path is longer than 255 characters\n");
}

TEST_F(diagnostics_test, a_reset_clears_the_block_buffer_the_reports_and_the_arrays) {
    kelvane::set_qlm_diagnostics_sink({});
    EXPECT_EQ(walk_day(day("03123a.mom")), 3);
    EXPECT_FALSE(qlm_state().block_scratch.empty());
    EXPECT_TRUE(qlm_state().reports.capacity_reported);
    EXPECT_TRUE(qlm_state().moment_block);

    kelvane::reset_qlm_state();
    const kelvane::qlm_reader_state& state = qlm_state();
    EXPECT_TRUE(state.block_scratch.empty());
    EXPECT_FALSE(state.reports.capacity_reported);
    EXPECT_FALSE(state.reports.header_error_reported);
    EXPECT_FALSE(state.reports.bad_length_reported);
    EXPECT_FALSE(state.moment_block);
    EXPECT_FALSE(state.data_file.is_open());
    EXPECT_FALSE(state.header_file.is_open());
    EXPECT_TRUE(state.open_file_name.empty());
    EXPECT_EQ(state.record_position, 0);
}

}  // namespace
