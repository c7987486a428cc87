// The output writer's file logic: which file each record's text reaches, when
// a buffer goes out, the file header line, the wind record offsets counted in
// CR LF bytes, and the failures. Whole files are compared byte for byte with
// text built here from printf formats.
#include "driver/output_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "fixture_builder.h"
#include "test_host.h"
#include "walk/beam_catalogue.h"
#include "walk/record_value.h"

namespace {

using kelvane::record_value;
using kelvane::run_state;
using kelvane::writer_status;

// The string length is vsnprintf's return value, which counts the full result, so a formatted
// piece must stay under 8192 characters. The builders below keep to that by formatting a single
// line per call and joining the lines afterwards.
std::string format(const char* pattern, ...) {
    std::vector<char> out(8192);
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(out.data(), out.size(), pattern, args);
    va_end(args);
    return std::string(out.data(), static_cast<std::size_t>(n));
}

// What a text file holds on disk for buffered text.
std::string crlf(const std::string& text) {
    // Turns each LF into CR LF, so the result is longer than the input by the number of line ends.
    // Expected texts are built with LF alone and pass through here just before a comparison with
    // disk or buffer bytes.
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string header_line(const run_state& run) {
    // With a site name of up to 30 characters and values that fit their fields this is 55
    // characters: 1 + 30 + 1 + 4 + 1 + 5 + 1 + 5 + 1 + 5 and the line feed. A longer name is not
    // cut and widens the line.
    return format(" %-30s %4d %5d %5d %5ld\n", run.site_name.c_str(), run.site_value_a, run.site_value_b,
                  static_cast<int>(run.site_value_c), static_cast<long>(run.radar_frequency));
}

// Storage for the values the records' views point at, kept for the whole
// test program so that no view outlives its values.
std::span<const float> stored(const std::vector<float>& values) {
    // Appending to the end of a deque leaves its existing elements where they are, so spans handed
    // out earlier stay valid. The storage is shared by the tests and only grows.
    static std::deque<std::vector<float>> storage;
    return storage.emplace_back(values);
}

double at(std::span<const float> values, int i) {
    // A view shorter than the record's height count reads as 0.0 past its end. Records made with
    // heights but no decoded values depend on this.
    return static_cast<std::size_t>(i) < values.size() ? static_cast<double>(values[static_cast<std::size_t>(i)])
                                                       : 0.0;
}

std::string mode_line(const record_value& r) {
    // The pulse period is cut to whole thousands by integer division, so the 700 set in
    // make_record prints as 0. The line is 32 characters while the values fit their fields; nhts
    // prints as it stands, even when negative.
    return format("%2ld %4ld %3ld %3ld %3d %3d %2d %4d\n", static_cast<long>(r.pulse_period_ns / 1000),
                  static_cast<long>(r.mode_parameter), static_cast<long>(r.first_height_m),
                  static_cast<long>(r.height_spacing_m), r.nhts, r.coherent_integrations, r.mode_count, r.pts);
}

// Block 2 of a RASS record prints the second moment set, with the first
// set's noise in the total power, and the aux value last.
std::string height_lines(const record_value& r, bool second_block) {
    // The power is the signal-to-noise value plus 10 log10(pts x noise). For snr 12, noise 0.001
    // and pts 64 that is 12 - 11.938, printed as 0.062, and the noise column shows -30.000. A
    // missing noise is 0 and gives -inf, which printf still pads to 7 characters, so the line
    // keeps its 43. A height count of zero or less gives no lines.
    std::string text;
    const auto velocity = second_block ? r.decoded.velocity_2 : r.decoded.velocity;
    const auto snr = second_block ? r.decoded.snr_2 : r.decoded.snr;
    const auto width = second_block ? r.decoded.width_2 : r.decoded.width;
    for (int i = 0; i < r.nhts; ++i) {
        const double power = at(snr, i) + 10.0 * std::log10(r.pts * at(r.decoded.noise, i));
        const double last = second_block ? at(r.decoded.aux_2, i) : 10.0 * std::log10(at(r.decoded.noise, i));
        text += format("%8.3f %7.3f %7.3f %7.3f %7.3f %d\n", at(velocity, i), at(snr, i), power, at(width, i), last,
                       0);
    }
    return text;
}

std::string wind_text(const record_value& r) {
    // Starts with three blanks where a RASS block has its beam number, and prints the year modulo
    // 100, so 103 appears as 3. The offset checks look for these blanks at the start of a record.
    return format("   %2d %3d %2d %3d %2d %2d %2d\n", r.elevation, r.azimuth, r.year % 100, r.day_of_year, r.hour,
                  r.minute, r.second) +
           mode_line(r) + height_lines(r, false);
}

std::string rass_text(const record_value& r) {
    std::string text;
    // Both blocks repeat the time and mode lines; the beam number tells them apart, as the second
    // block prints beam + 1. Beam 7 therefore gives blocks 7 and 8.
    for (const int block : {0, 1}) {
        text += format("%d %2d %3d %2d %3d %2d %2d %2d\n", r.beam + block, r.elevation, r.azimuth, r.year % 100,
                       r.day_of_year, r.hour, r.minute, r.second);
        text += mode_line(r) + height_lines(r, block == 1);
    }
    return text;
}

record_value make_record(std::int16_t year, std::int16_t day, std::int16_t second, std::int16_t nhts = 0) {
    // Every record made here has the same beam and mode settings, so the wind records of a test
    // share location entry 0 unless the test changes them. Heights default to none. The tick count
    // grows with day and second but ignores the year: day 45, second 1 gives 4501001.
    record_value r;
    r.beam = 3;
    r.azimuth = 90;
    r.elevation = 66;
    r.pulse_period_ns = 700;
    r.mode_parameter = 10;
    r.first_height_m = 120;
    r.height_spacing_m = 60;
    r.nhts = nhts;
    r.coherent_integrations = 100;
    r.mode_count = 2;
    r.pts = 64;
    r.year = year;
    r.day_of_year = day;
    r.hour = 12;
    r.minute = 5;
    r.second = second;
    r.record_ticks = 1000u + static_cast<std::uint64_t>(day) * 100000u + static_cast<std::uint64_t>(second);
    return r;
}

// Two heights with values that fit their fields, so every line has its
// nominal length.
void fill_two_heights(record_value& r) {
    // The second moment set differs from the first in every value, so a block that printed the
    // wrong set would not match. The caller's earlier height count is replaced.
    r.nhts = 2;
    r.decoded.velocity = stored({1.25f, -3.5f});
    r.decoded.snr = stored({12.0f, -4.75f});
    r.decoded.noise = stored({0.001f, 0.5f});
    r.decoded.width = stored({0.8f, 1.75f});
    r.decoded.velocity_2 = stored({-0.5f, 2.25f});
    r.decoded.snr_2 = stored({3.0f, 7.5f});
    r.decoded.width_2 = stored({0.25f, 1.5f});
    r.decoded.aux_2 = stored({300.5f, -2.0f});
}

std::string first_file_name(const run_state& run) {
    return std::string(kelvane::record_file_name(run.wind_locations.entries.at(0), 0));
}

run_state quiet_run(const std::string& site_name) {
    // Keeps stdout free of echo lines, so captured output holds just error messages. The remaining
    // header values stay at their defaults, so an expected header has to come from a run built the
    // same way, not from the fixture's run_.
    run_state run;
    run.site_name = site_name;
    run.show_messages = false;
    return run;
}

std::string read(const std::string& name) { return fixture::read_file(name); }

void write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the bytes as given on every platform, and existing content is replaced.
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // writer under test looks at its size.
    std::ofstream(name, std::ios::binary) << bytes;
}

// The writer puts its files in the current directory under bare names, so each test runs inside
// its own scratch directory. GoogleTest builds a new fixture object for each test, which gives
// run_ a clean state with both buffers allocated.
class output_writer_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The old directory is saved before anything can fail, because TearDown also runs after a
        // fatal failure in SetUp and needs it to find the way back.
        previous_dir_ = std::filesystem::current_path();
        scratch_dir_ = fixture::make_scratch_dir("output-writer");
        ASSERT_FALSE(scratch_dir_.empty());
        std::filesystem::current_path(scratch_dir_);

        // The name is longer than three characters on purpose: file names take just "abc", while
        // the header line shows the whole name.
        run_.site_name = "abc site";
        run_.site_value_a = 10;
        run_.site_value_b = -20;
        run_.site_value_c = 300;
        run_.radar_frequency = 91500;
        run_.show_messages = false;
        ASSERT_TRUE(kelvane::allocate_output_buffer(run_.wind));
        ASSERT_TRUE(kelvane::allocate_output_buffer(run_.rass));
    }

    void TearDown() override {
        // The process leaves the scratch directory before removing it, since Windows refuses to
        // delete a current directory. The error code form keeps a failed removal from throwing out
        // of TearDown.
        if (!previous_dir_.empty()) std::filesystem::current_path(previous_dir_);
        std::error_code ec;
        if (!scratch_dir_.empty()) std::filesystem::remove_all(scratch_dir_, ec);
    }

    std::int64_t offset_of(int entry, int record) const {
        // The checked at() calls turn a missing entry or record into an exception, which
        // GoogleTest reports as a failure of this test.
        const auto& e = run_.wind_locations.entries.at(static_cast<std::size_t>(entry));
        return e.offsets.at(static_cast<std::size_t>(record));
    }
    std::string file_of(int entry, int record) const {
        const auto& e = run_.wind_locations.entries.at(static_cast<std::size_t>(entry));
        EXPECT_LT(static_cast<std::size_t>(record), e.offsets.size());
        return std::string(kelvane::record_file_name(e, static_cast<std::size_t>(record)));
    }

    run_state run_;
    std::filesystem::path previous_dir_;
    std::string scratch_dir_;
};

TEST_F(output_writer_test, buffer_is_allocated_empty_with_its_full_capacity) {
    EXPECT_TRUE(run_.wind.buffer.empty());
    // A reserve may give more room than was asked for, so the capacity is checked as a lower
    // bound.
    EXPECT_GE(run_.wind.buffer.capacity(), kelvane::output_buffer_size);
}

TEST_F(output_writer_test, new_wind_file_is_created_at_once_and_starts_with_the_header_line) {
    record_value first = make_record(103, 45, 1);
    fill_two_heights(first);
    ASSERT_EQ(kelvane::write_wind_record(run_, first), writer_status::ok);

    // The first flush only creates the file; the text stays in the buffer.
    ASSERT_TRUE(std::filesystem::exists("abc03045.raw"));
    EXPECT_EQ(std::filesystem::file_size("abc03045.raw"), 0u);
    const std::string header = header_line(run_);
    ASSERT_EQ(header.size(), 55u);
    // The buffer holds the text as it goes to disk.
    EXPECT_EQ(std::string(run_.wind.buffer.begin(), run_.wind.buffer.end()), crlf(header + wind_text(first)));
    // One header line, then the record's time line, its mode line and two height lines. The count
    // lets the writer's size rule work on LF text although the buffer already holds CR LF.
    EXPECT_EQ(run_.wind.line_ends, 1u + 4u);

    // 26 + 32 + 2 x 43 characters, each line one byte longer on disk.
    ASSERT_EQ(wind_text(first).size(), 26u + 32u + 43u + 43u);
    EXPECT_EQ(offset_of(0, 0), 56);
    EXPECT_EQ(file_of(0, 0), "abc03045.raw");

    record_value second = make_record(103, 45, 2);
    ASSERT_EQ(kelvane::write_wind_record(run_, second), writer_status::ok);
    // The first record's text is still in the buffer and the file has 0 bytes, so the offset must
    // include buffered bytes. The sum is 204, the position read back from the finished file below.
    EXPECT_EQ(offset_of(0, 1), 56 + 27 + 33 + 44 + 44);

    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);
    const std::string file = read("abc03045.raw");
    EXPECT_EQ(file, crlf(header + wind_text(first) + wind_text(second)));
    // The index pass relies on the three blanks at each offset.
    EXPECT_EQ(file.substr(56, 3), "   ");
    EXPECT_EQ(file.substr(204, 3), "   ");
    EXPECT_TRUE(run_.wind.buffer.empty());
}

// A wind file that has grown past 2 GiB (made sparse here): the record's
// offset is the file's size, whole, and the index pass would write there.
TEST_F(output_writer_test, offsets_past_2_gib_are_recorded_whole) {
    // This is 3221225477, above the largest signed 32-bit value, so an offset squeezed into 32
    // bits would come out as -1073741819. The one byte written first does not matter to the size;
    // the file is not empty, so no header is added to the offset.
    const std::uintmax_t big = (std::uintmax_t{3} << 30) + 5;
    write("abc03045.raw", "x");
    std::error_code ec;
    std::filesystem::resize_file("abc03045.raw", big, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 3 GiB here: " << ec.message();
    record_value wind = make_record(103, 45, 1);
    ASSERT_EQ(kelvane::write_wind_record(run_, wind), writer_status::ok);
    EXPECT_EQ(offset_of(0, 0), static_cast<std::int64_t>(big));
    record_value next = make_record(103, 45, 2);
    ASSERT_EQ(kelvane::write_wind_record(run_, next), writer_status::ok);
    // The first record, without heights, takes 27 + 33 = 60 bytes on disk and is still buffered,
    // so the next offset is the file size plus 60.
    EXPECT_EQ(offset_of(0, 1), static_cast<std::int64_t>(big + crlf(wind_text(wind)).size()));
    std::filesystem::remove("abc03045.raw", ec);
}

TEST_F(output_writer_test, existing_files_get_no_header_unless_they_are_empty) {
    const std::string earlier = crlf(" earlier header\n   1   2\n");
    write("abc03045.raw", earlier);
    write("abc03045.rat", "");

    record_value wind = make_record(103, 45, 1);
    ASSERT_EQ(kelvane::write_wind_record(run_, wind), writer_status::ok);
    // The earlier text is 27 bytes, 17 and 10 with their line ends. The offset equals that
    // exactly, which shows that no header was counted.
    EXPECT_EQ(offset_of(0, 0), static_cast<std::int64_t>(earlier.size()));
    record_value rass = make_record(103, 45, 2);
    rass.pts = 2048;
    ASSERT_EQ(kelvane::write_rass_record(run_, rass), writer_status::ok);
    record_value rass_again = make_record(103, 45, 3);
    rass_again.pts = 2048;
    // This record arrives while the file on disk still has 0 bytes, because the first one is only
    // buffered. An empty file alone must therefore not bring a second header.
    ASSERT_EQ(kelvane::write_rass_record(run_, rass_again), writer_status::ok);

    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);
    EXPECT_EQ(read("abc03045.raw"), earlier + crlf(wind_text(wind)));
    // The empty RASS file gets its header once, before the first record only.
    EXPECT_EQ(read("abc03045.rat"), crlf(header_line(run_) + rass_text(rass) + rass_text(rass_again)));
}

TEST_F(output_writer_test, new_rass_file_holds_both_blocks_with_the_aux_values_in_block_two) {
    record_value rass = make_record(103, 45, 1);
    fill_two_heights(rass);
    rass.pts = 4096;
    rass.beam = 7;
    ASSERT_EQ(kelvane::write_rass_record(run_, rass), writer_status::ok);
    EXPECT_TRUE(std::filesystem::exists("abc03045.rat"));
    EXPECT_FALSE(std::filesystem::exists("abc03045.raw"));
    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);
    const std::string expected = header_line(run_) + rass_text(rass);
    EXPECT_EQ(read("abc03045.rat"), crlf(expected));
    // These two searches check the expected text itself, so that an error shared by the helpers
    // and the writer would still show: beam 7 + 1 opens block two, and the aux value 300.5 closes
    // its first height line.
    EXPECT_NE(expected.find("\n8 66  90  3  45 12  5  1\n"), std::string::npos);
    EXPECT_NE(expected.find(" 300.500 0\n"), std::string::npos);
    // RASS records take part in neither the beam catalogue nor the wind offsets.
    EXPECT_TRUE(run_.catalogue.entries.empty());
    EXPECT_TRUE(run_.wind_locations.entries.empty());
}

TEST_F(output_writer_test, day_change_sends_the_text_to_its_own_day_and_going_back_continues_the_offsets) {
    record_value day45 = make_record(103, 45, 1);
    fill_two_heights(day45);
    ASSERT_EQ(kelvane::write_wind_record(run_, day45), writer_status::ok);
    // The day change is noticed before the new record's text is added, so the buffer goes to the
    // day-45 file holding day-45 text alone.
    record_value day46 = make_record(103, 46, 2);
    ASSERT_EQ(kelvane::write_wind_record(run_, day46), writer_status::ok);

    const std::string header = header_line(run_);
    const std::string file45 = crlf(header + wind_text(day45));
    EXPECT_EQ(read("abc03045.raw"), file45);
    // The day-46 file is named and asked for but not yet created.
    EXPECT_FALSE(std::filesystem::exists("abc03046.raw"));
    EXPECT_EQ(std::string(run_.wind.buffer.begin(), run_.wind.buffer.end()), crlf(header + wind_text(day46)));
    EXPECT_EQ(file_of(0, 1), "abc03046.raw");
    // The day-46 file does not exist yet, so its size counts as 0 and the offset is just the
    // buffered header's 56 bytes.
    EXPECT_EQ(offset_of(0, 1), 56);

    // Back to day 45: that file's size now includes this run's first flush.
    record_value back = make_record(103, 45, 3);
    ASSERT_EQ(kelvane::write_wind_record(run_, back), writer_status::ok);
    EXPECT_EQ(read("abc03046.raw"), crlf(header + wind_text(day46)));
    EXPECT_EQ(file_of(0, 2), "abc03045.raw");
    // Day 45 went to disk as 56 + 148 = 204 bytes, and its file now has content, so the new record
    // starts at 204 with no second header.
    EXPECT_EQ(offset_of(0, 2), static_cast<std::int64_t>(file45.size()));

    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);
    EXPECT_EQ(read("abc03045.raw"), file45 + crlf(wind_text(back)));
}

TEST_F(output_writer_test, year_change_keeping_the_day_stays_in_the_earlier_file) {
    record_value last_year = make_record(103, 100, 1);
    ASSERT_EQ(kelvane::write_wind_record(run_, last_year), writer_status::ok);
    // A change of file is decided by the day of the year alone. Both records have day 100, so the
    // second joins abc03100.raw although its own line shows year 4.
    record_value next_year = make_record(104, 100, 1);
    ASSERT_EQ(kelvane::write_wind_record(run_, next_year), writer_status::ok);
    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);
    EXPECT_EQ(read("abc03100.raw"), crlf(header_line(run_) + wind_text(last_year) + wind_text(next_year)));
    EXPECT_FALSE(std::filesystem::exists("abc04100.raw"));
    EXPECT_NE(wind_text(next_year).find("66  90  4 100"), std::string::npos);
}

TEST_F(output_writer_test, buffer_goes_out_at_57344_bytes_and_not_at_57343) {
    for (const std::size_t held : {kelvane::flush_threshold - 1, kelvane::flush_threshold}) {
        SCOPED_TRACE(held);
        run_state run = quiet_run(run_.site_name);
        ASSERT_TRUE(kelvane::allocate_output_buffer(run.wind));
        const record_value first = make_record(103, 45, 1);
        // A first call with an empty buffer names and creates the file. The later call uses the
        // same day, so only the amount of held text can make it write.
        ASSERT_EQ(kelvane::flush_output(run, run.wind, first), writer_status::ok);
        ASSERT_EQ(run.wind.file_name, "abc03045.raw");

        std::string text;
        // Builds lines of 99 characters and a line feed, with the last one shortened to land on
        // the exact size. For 57344, 573 full lines make 57300 and a last line of 43 + 1 makes up
        // the rest.
        while (text.size() < held) {
            text += std::string(std::min<std::size_t>(99, held - text.size() - 1), 'x') + "\n";
        }
        ASSERT_EQ(text.size(), held);
        // The rule counts the text with line feeds alone; the buffer holds
        // it with its CR LF line ends.
        const std::string stored = crlf(text);
        // With 574 line ends, the 57343 case occupies 57917 bytes in the buffer, already past the
        // threshold. It must stay unwritten, which proves that the CRs are left out of the count.
        // The line count is set by hand because the buffer is filled without the writer.
        run.wind.buffer.assign(stored.begin(), stored.end());
        run.wind.line_ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));

        ASSERT_EQ(kelvane::flush_output(run, run.wind, make_record(103, 45, 2)), writer_status::ok);
        if (held < kelvane::flush_threshold) {
            EXPECT_EQ(run.wind.buffer.size(), stored.size());
            EXPECT_EQ(read("abc03045.raw"), "");
        } else {
            EXPECT_TRUE(run.wind.buffer.empty());
            EXPECT_EQ(read("abc03045.raw"), crlf(text));
        }
        // The next round needs a file that does not exist, or its content check would include this
        // round's text.
        std::filesystem::remove("abc03045.raw");
    }
}

TEST_F(output_writer_test, records_without_heights_are_their_first_and_mode_lines) {
    record_value wind = make_record(103, 45, 1, 0);
    ASSERT_EQ(kelvane::write_wind_record(run_, wind), writer_status::ok);
    // A negative height count must behave like zero: no height lines, while the mode line still
    // prints -3.
    record_value negative = make_record(103, 45, 2, -3);
    ASSERT_EQ(kelvane::write_wind_record(run_, negative), writer_status::ok);
    record_value rass = make_record(103, 45, 3, 0);
    rass.pts = 2048;
    ASSERT_EQ(kelvane::write_rass_record(run_, rass), writer_status::ok);
    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);

    const std::string wind_file = read("abc03045.raw");
    EXPECT_EQ(wind_file, crlf(header_line(run_) + wind_text(wind) + wind_text(negative)));
    EXPECT_EQ(std::count(wind_file.begin(), wind_file.end(), '\n'), 1 + 2 + 2);
    const std::string rass_file = read("abc03045.rat");
    EXPECT_EQ(rass_file, crlf(header_line(run_) + rass_text(rass)));
    EXPECT_EQ(std::count(rass_file.begin(), rass_file.end(), '\n'), 1 + 4);
}

TEST_F(output_writer_test, records_larger_than_the_free_room_reach_the_file_whole_with_exact_offsets) {
    // Bring the buffer close to the threshold with ordinary records.
    std::string expected_wind = header_line(run_);
    std::string expected_rass = header_line(run_);
    std::int16_t second = 0;
    std::vector<std::int64_t> expected_offsets;
    std::int64_t on_disk = static_cast<std::int64_t>(crlf(expected_wind).size());
    auto add_wind = [&](std::int16_t nhts) {
        // The second counter runs past 99, where the %2d field grows to three characters, so
        // records are not all of one length. Offsets are therefore added up from each record's own
        // text, and each is stored before on_disk moves past that record.
        record_value r = make_record(103, 45, ++second, nhts);
        // With azimuth 0 the first eight characters of a record are "   66   ", the prefix looked
        // for at each offset below. Azimuth 90 would put a 9 in the eighth place.
        r.azimuth = 0;
        ASSERT_EQ(kelvane::write_wind_record(run_, r), writer_status::ok);
        expected_offsets.push_back(on_disk);
        expected_wind += wind_text(r);
        on_disk += static_cast<std::int64_t>(crlf(wind_text(r)).size());
    };
    const auto buffered = [&] { return run_.wind.buffer.size() - run_.wind.line_ends; };
    while (buffered() < kelvane::flush_threshold - 2000) add_wind(2);
    // 300 heights: about 13 kilobytes, more than the 8192 bytes kept free.
    add_wind(300);
    // The size rule is applied before a record's text is added. The buffer was below the
    // threshold, so the large record is appended whole, and the text outgrows the nominal buffer
    // size until the next record sends it out.
    EXPECT_GT(buffered(), kelvane::output_buffer_size);
    add_wind(300);
    add_wind(2);

    for (int i = 0; i < 3; ++i) {
        record_value r = make_record(103, 45, ++second, 256);
        r.pts = 2048;
        ASSERT_EQ(kelvane::write_rass_record(run_, r), writer_status::ok);
        expected_rass += rass_text(r);
    }
    ASSERT_EQ(kelvane::final_flush(run_), writer_status::ok);

    const std::string wind_file = read("abc03045.raw");
    EXPECT_EQ(wind_file, crlf(expected_wind));
    EXPECT_EQ(read("abc03045.rat"), crlf(expected_rass));
    const auto& entry = run_.wind_locations.entries.at(0);
    ASSERT_EQ(entry.offsets.size(), expected_offsets.size());
    for (std::size_t i = 0; i < expected_offsets.size(); ++i) {
        EXPECT_EQ(entry.offsets[i], expected_offsets[i]) << i;
        ASSERT_LT(static_cast<std::size_t>(entry.offsets[i]), wind_file.size());
        // Checks the offsets against the real file as well as the running sum, so a mistake common
        // to both counts would still be seen.
        EXPECT_EQ(wind_file.compare(static_cast<std::size_t>(entry.offsets[i]), 8, "   66   "), 0) << i;
    }
}

TEST_F(output_writer_test, a_failed_write_or_open_is_reported_with_the_file_name) {
    // The output name is made to lead to a device that accepts an open but refuses data. The first
    // record only reaches the buffer and succeeds; the failure appears when the buffer is written.
    if (!test_host::link_to_full_device("abc03045.raw")) GTEST_SKIP() << "no full device here";

    record_value r = make_record(103, 45, 1);
    ASSERT_EQ(kelvane::write_wind_record(run_, r), writer_status::ok);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelvane::final_flush(run_), writer_status::file_failed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Kelvane32 Error: Cannot write output file abc03045.raw\n");

    // A flush on a day change fails the same way.
    run_state run = quiet_run(run_.site_name);
    record_value day45 = make_record(103, 45, 1);
    ASSERT_EQ(kelvane::write_wind_record(run, day45), writer_status::ok);
    record_value day46 = make_record(103, 46, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelvane::write_wind_record(run, day46), writer_status::file_failed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Kelvane32 Error: Cannot write output file abc03045.raw\n");
    // The record was counted before its flush failed: its slot is open and
    // never filled.
    ASSERT_EQ(run.catalogue.entries.at(0).record_count, 2);
    const auto& slots = run.wind_locations.entries.at(0);
    ASSERT_EQ(slots.offsets.size(), 2u);
    EXPECT_EQ(kelvane::record_file_name(slots, 0), "abc03045.raw");
    EXPECT_EQ(kelvane::record_file_name(slots, 1), "");
    EXPECT_EQ(slots.offsets[1], 0);

    // A name that cannot be opened for appending (a directory).
    ASSERT_TRUE(std::filesystem::create_directory("abc03050.rat"));
    record_value rass = make_record(103, 50, 1);
    rass.pts = 2048;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelvane::write_rass_record(run_, rass), writer_status::file_failed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Kelvane32 Error: Cannot open output file abc03050.rat\n");
}

TEST_F(output_writer_test, file_names_never_leave_the_current_directory) {
    const struct {
        const char* site;
        const char* wind_name;
        const char* header_site;  // the site name in the header line
    } cases[] = {
        {"a/b", "a_b03045.raw", "a/b"},          {"../up", ".._03045.raw", "../up"},
        {"..\\x", ".._03045.raw", "..\\x"},      {"c:*", "c__03045.raw", "c:*"},
        {"?\"<", "___03045.raw", "?\"<"},         {">|\x01", "___03045.raw", ">|_"},
        {"\t\x7f" "z", "__z03045.raw", "__z"},    {"ab", "ab03045.raw", "ab"},
        {"", "03045.raw", ""},                   {"abcdef", "abc03045.raw", "abcdef"},
        {"xy/zz", "xy_03045.raw", "xy/zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        run_state run = quiet_run(c.site);
        record_value r = make_record(103, 45, 1);
        ASSERT_EQ(kelvane::write_wind_record(run, r), writer_status::ok);
        ASSERT_EQ(kelvane::final_flush(run), writer_status::ok);
        EXPECT_EQ(run.wind.file_name, c.wind_name);
        EXPECT_EQ(first_file_name(run), c.wind_name);
        // The header line keeps the site name as it is, but for control
        // characters, which would break the line.
        run_state shown = quiet_run(c.header_site);
        EXPECT_EQ(read(c.wind_name), crlf(header_line(shown) + wind_text(r)));
        // Some cases share a file name, such as "../up" and "..\x". A file left behind would be
        // appended to without a header and break the next comparison.
        std::filesystem::remove(c.wind_name);
    }
    // Nothing was written anywhere but the scratch directory itself.
    for (const auto& item : std::filesystem::recursive_directory_iterator(".")) {
        ADD_FAILURE() << "left over: " << item.path();
    }
}

TEST_F(output_writer_test, echo_lines_appear_only_with_messages_shown_and_files_are_the_same) {
    std::string files[2];
    for (const bool show : {false, true}) {
        run_state run = quiet_run(run_.site_name);
        run.show_messages = show;
        // Year 3 gives the same two-digit form, 03, in the file name and the echo as year 103 does
        // elsewhere.
        record_value wind = make_record(3, 45, 1);
        record_value rass = make_record(3, 45, 2);
        rass.pts = 2048;
        testing::internal::CaptureStdout();
        ASSERT_EQ(kelvane::write_wind_record(run, wind), writer_status::ok);
        ASSERT_EQ(kelvane::write_rass_record(run, rass), writer_status::ok);
        ASSERT_EQ(kelvane::final_flush(run), writer_status::ok);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, show ? "WIND: 66 090   10 03 045 12 05 01\nRASS: 66 090   10 03 045 12 05 02\n" : "");
        files[show] = read("abc03045.raw") + read("abc03045.rat");
        std::filesystem::remove("abc03045.raw");
        std::filesystem::remove("abc03045.rat");
    }
    EXPECT_EQ(files[0], files[1]);
    // Two empty results would also be equal, so the comparison above means something only if text
    // was written.
    EXPECT_FALSE(files[0].empty());
}

TEST_F(output_writer_test, a_new_configuration_beyond_the_catalogue_limit_stops_with_a_message) {
    for (int i = 0; i < kelvane::beam_catalogue_limit; ++i) {
        // The first argument changes on each pass, so every call adds a new entry until the
        // catalogue is full. The record below has a configuration that is not among them.
        ASSERT_GE(kelvane::find_or_add_beam_entry(run_.catalogue, static_cast<std::int16_t>(i), 0, 1, 1, 1), 0);
    }
    record_value r = make_record(103, 45, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelvane::write_wind_record(run_, r), writer_status::catalogue_full);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Kelvane32 Error: Too many beam configurations (more than 999)\n");
    // The refusal must come before any other change: no text buffered, no location entry opened
    // and no file created.
    EXPECT_TRUE(run_.wind.buffer.empty());
    EXPECT_TRUE(run_.wind_locations.entries.empty());
    EXPECT_FALSE(std::filesystem::exists("abc03045.raw"));
}

TEST_F(output_writer_test, final_flush_skips_a_kind_that_never_received_a_record) {
    // With no record received, neither kind has a file to write. That counts as success and must
    // not leave an empty file behind.
    EXPECT_EQ(kelvane::final_flush(run_), writer_status::ok);
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
