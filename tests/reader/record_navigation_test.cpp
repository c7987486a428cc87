// Moving through a data file: advancing, stepping back by trailers, finding a
// time, selecting radar and beam, and the walk from the first record to the
// next ones. Decoded values are not looked at here, only where the reader
// stands and which record is current.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "reader/internal/reader_steps.h"
#include "reader/internal/reader_state.h"
#include "reader/internal/site_config.h"
#include "reader/site_queries.h"
#include "reader_test_files.h"

namespace {

using namespace kelvane;
using reader_test::t0;

// Beams 0 and 1 use mode 0 (4 heights of 16 points), beam 2 mode 1 (6
// heights of 16 points); beam 3 points at a mode outside the table.
fixture::site_desc navigation_site() {
    fixture::site_desc site;
    site.site_name = "navigation";
    site.beam_count = 4;
    site.modes = {reader_test::standard_mode(4, 16, 5, 6), reader_test::standard_mode(6, 16, 5, 6)};
    // The second number of each pair is the mode index: 0, 0, 1 and 4. The site lists only modes 0
    // and 1, so 4 is out of range on purpose, for the test of records without a mode.
    site.beams = {{0, 0}, {1, 0}, {2, 1}, {0, 4}};
    site.directions = {{"north", 0, 6650}, {"east", 90, 6650}, {"vertical", 0, 9000}};
    return site;
}

fixture::header_file navigation_header() { return reader_test::header_holding(navigation_site()); }

// These heights repeat the mode tables of navigation_site and must change together with them, or
// the data blocks built below no longer fit. Any beam other than 2, even one outside the table, is
// sized for 4 heights.
int heights_of_beam(std::int16_t beam) { return beam == 2 ? 6 : 4; }

// A record in the layout of the file's framing, with a data block that fits.
fixture::record_desc make_record(std::int32_t time, std::int16_t beam, std::int16_t type_code = 1000,
                                 std::int16_t spectral_flag = 0) {
    fixture::record_desc record;
    record.type_code = type_code;
    record.time = time;
    record.beam = beam;
    const int nhts = heights_of_beam(beam);
    // The type is looked at before the spectral flag, so a high type gets this block size even
    // when a spectral flag is passed too. For beam 0 it holds 8 * 4 = 32 elements, for beam 2 it
    // holds 48.
    if (type_code >= 3000) {
        record.coherent_integrations = 1;
        record.mode_count = 1;
        record.data_block.assign(static_cast<std::size_t>(8 * nhts), 0);
    } else if (spectral_flag != 0) {
        // The 16 is the point count of both modes in navigation_site. A height takes 4 * 16 + 5 =
        // 69 elements, so beam 0 gets 276 and beam 2 gets 414.
        record.data_block.assign(static_cast<std::size_t>(nhts * (4 * 16 + 5)), 0);
    } else {
        // Beams 0 and 1 get 20 elements and beam 2 gets 30. This difference makes records of a
        // cycling file unequal in length, so a walk with a fixed stride would miss the record
        // starts.
        record.data_block.assign(static_cast<std::size_t>(5 * nhts), 0);
    }
    return record;
}

// GoogleTest builds a new object for each test, so tests share neither reader nor directory path.
// Within one test the reader keeps its state, which is why tests that loop over cases assign a
// fresh qlm_reader before opening the next file.
class RecordNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture::make_scratch_dir("readertests-navigation");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to write
        // files under an empty path.
        ASSERT_FALSE(dir_.empty());
    }

    // No fatal assertion here: callers may be capturing a stream.
    bool open_data(const fixture::data_file& data, std::int16_t spectral_flag = 0) {
        // Static, so the number keeps rising over all tests of the process and a test that opens
        // several files gives each its own name: 03100a.mom, then 03101a.mom.
        static int serial = 0;
        const std::string name = "03" + std::to_string(100 + serial++) + "a.mom";
        const std::string path = reader_test::write_file_pair(dir_, name, navigation_header(), data.bytes);
        // Whatever the open returns other than 1 becomes false. The caller has to assert on the
        // result, since nothing is reported from here.
        return open_qlm_file(reader_, path, spectral_flag) == 1;
    }

    // n records one second apart, beams cycling 0, 1, 2.
    fixture::data_file cycling_records(int n, std::int16_t type_code = 1000, std::int16_t spectral_flag = 0) {
        fixture::data_file data(spectral_flag);
        // Record k has time t0 + k and beam k % 3, so a test can tell from the time or the beam
        // which record it stands on. Beam 3, the one with the bad mode, does not occur.
        for (int k = 0; k < n; ++k)
            data.add_record(make_record(t0 + k, static_cast<std::int16_t>(k % 3), type_code, spectral_flag));
        return data;
    }

    std::string dir_;
    qlm_reader reader_;
};

// Gives the raw time stamp of the current record, which is the return value of get_qlm_time; the
// calendar fields are dropped. It does not move the reader.
std::int32_t current_time(kelvane::qlm_reader& reader) {
    std::int16_t y, d, h, m, s;
    return get_qlm_time(reader, y, d, h, m, s);
}

// Serves as the expected position after the last record, because record_offsets holds only the
// starts of records and has no entry for the end.
std::int32_t end_of(const fixture::data_file& data) { return static_cast<std::int32_t>(data.bytes.size()); }

// Reads the prefix at the present position and advances past the record.
void pass_record(kelvane::qlm_reader& reader) {
    std::int16_t changed = 0;
    // The prefix has to be read first, as the advance goes by the length found there. A failed
    // ASSERT in a helper leaves only the helper, so the calling test carries on and may report
    // further failures.
    ASSERT_EQ(read_qlm_record_header(reader, changed), step_ok);
    ASSERT_EQ(advance_qlm_record(reader), step_ok);
}

// --- Advancing -------------------------------------------------------------

TEST_F(RecordNavigation, AdvanceMovesByTheRecordLength) {
    // Records 0 and 1 are equally long and record 2 is longer, so the loop sees two different
    // lengths.
    const fixture::data_file data = cycling_records(3);
    ASSERT_TRUE(open_data(data));
    for (int k = 0; k < 3; ++k) {
        std::int16_t changed = 0;
        ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
        ASSERT_EQ(advance_qlm_record(reader_), step_ok);
        const std::int32_t next = k + 1 < 3 ? data.record_offsets[static_cast<std::size_t>(k + 1)] : end_of(data);
        EXPECT_EQ(reader_.record_position, next);
        EXPECT_EQ(reader_.data_file.tell(), next);
    }
    // The last record ends exactly at the end of the file.
    std::int16_t changed = 0;
    // Having no prefix left to read is a result of its own, distinct from step_past_end, which an
    // advance gives when the record does not fit in the file.
    EXPECT_EQ(read_qlm_record_header(reader_, changed), step_end_of_data);
}

// A record may claim more bytes than the file holds. The advance then still adds the length to
// record_position but leaves the file where it was, so the two positions differ afterwards and
// neither can stand in for the other.
TEST_F(RecordNavigation, AdvancePastTheEndKeepsTheSumAndDoesNotSeek) {
    fixture::data_file data = cycling_records(2);
    fixture::record_desc last = make_record(t0 + 2, 0);
    last.length = 500;
    const std::int32_t last_at = data.add_record(last);
    ASSERT_TRUE(open_data(data));
    // The test goes straight to the last record, so it has to set both the file position and
    // record_position. The advance adds the length to record_position, not to the place where
    // reading the prefix left the file.
    reader_.data_file.seek_set(last_at);
    reader_.record_position = last_at;
    std::int16_t changed = 0;
    ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
    const std::int64_t after_prefix = reader_.data_file.tell();
    EXPECT_EQ(advance_qlm_record(reader_), step_past_end);
    EXPECT_EQ(reader_.record_position, last_at + 500);
    EXPECT_EQ(reader_.data_file.tell(), after_prefix);
}

TEST_F(RecordNavigation, LengthsShorterThanPrefixAndTrailerEndTheData) {
    struct short_case {
        const char* what;
        std::int16_t type_code;
        std::int16_t spectral_flag;
        std::int32_t length;
        std::int16_t result;
    };
    // The shortest accepted length depends on the framing: 18 for moments, 22 for a spectra file
    // and 28 for a high type. Each limit is tested together with the value just below it; zero and
    // negative lengths fall under the same rule.
    const short_case cases[] = {
        {"moments, length 0", 1000, 0, 0, step_past_end},
        {"moments, negative length", 1000, 0, -40, step_past_end},
        {"moments, 17", 1000, 0, 17, step_past_end},
        {"moments, 18", 1000, 0, 18, step_ok},
        {"spectra, 21", 1000, 1, 21, step_past_end},
        {"spectra, 22", 1000, 1, 22, step_ok},
        {"high type, 27", 3000, 0, 27, step_past_end},
        {"high type, 28", 3000, 0, 28, step_ok},
    };
    for (const short_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader per case also clears what the last case left behind, so that each bad
        // length is reported anew and the check for exactly one message holds.
        reader_ = qlm_reader{};
        fixture::data_file data(c.spectral_flag);
        fixture::record_desc record = make_record(t0, 0, c.type_code, c.spectral_flag);
        record.length = c.length;
        data.add_record(record);
        data.add_record(make_record(t0 + 1, 0, c.type_code, c.spectral_flag));
        // Capturing starts before the open because the open already meets the first record's
        // length. Until the capture is ended nothing may leave the loop body early, or the next
        // CaptureStderr would find one still active; so results are stored here and asserted
        // afterwards.
        testing::internal::CaptureStderr();
        const bool opened = open_data(data, c.spectral_flag);
        std::int16_t changed = 0;
        const std::int16_t read = read_qlm_record_header(reader_, changed);
        const std::int16_t advanced = advance_qlm_record(reader_);
        // No prefix is read in between, so the second advance uses the same length again. With an
        // accepted length of 18 the position ends at 36; with a refused one it stays at 0.
        const std::int16_t again = advance_qlm_record(reader_);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened);
        EXPECT_EQ(read, step_ok);
        EXPECT_EQ(advanced, c.result);
        if (c.result == step_ok) {
            EXPECT_EQ(reader_.record_position, 2 * c.length);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(again, step_past_end);
            EXPECT_EQ(reader_.record_position, 0);
            // Reported once in the run, though met three times (once by the open).
            EXPECT_NE(err, "");
            // The first newline must be the last character, so there is exactly one line. An empty
            // string would pass this check, since npos equals size() - 1 after wrapping around;
            // the check above rules that out.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        }
    }
}

// A length of zero would keep a walk on the same record for ever. The walk delivers the two good
// records, then ends and stays ended: the sound record at t0 + 3 behind the bad one is not
// reached, however often next is called.
TEST_F(RecordNavigation, WalkEndsOnARecordOfLengthZero) {
    fixture::data_file data = cycling_records(2);
    fixture::record_desc broken = make_record(t0 + 2, 0);
    broken.length = 0;
    data.add_record(broken);
    data.add_record(make_record(t0 + 3, 0));
    ASSERT_TRUE(open_data(data));
    set_qlm_beam(reader_, -1);
    // The bad length is reported on stderr during the walk. The text is caught only to keep the
    // test output quiet and is not compared.
    testing::internal::CaptureStderr();
    std::int16_t changed = 0;
    const std::int16_t first = first_qlm_record(reader_, changed);
    const std::int16_t second = next_qlm_record(reader_, changed);
    const std::int16_t third = next_qlm_record(reader_, changed);
    const std::int16_t fourth = next_qlm_record(reader_, changed);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(fourth, 0);
}

// --- Moving by records -------------------------------------------------------

TEST_F(RecordNavigation, SkipZeroReturnsToTheCurrentRecordThenReportsTheStart) {
    const fixture::data_file data = cycling_records(3);
    ASSERT_TRUE(open_data(data));
    pass_record(reader_);
    // A count of 1 asks for the record after the current one, and after pass_record the reader
    // already stands there.
    EXPECT_EQ(skip_qlm_records(reader_, 1), step_ok);  // does nothing
    EXPECT_EQ(reader_.data_file.tell(), data.record_offsets[1]);
    EXPECT_EQ(skip_qlm_records(reader_, 0), step_ok);
    EXPECT_EQ(reader_.data_file.tell(), 0);
    EXPECT_EQ(reader_.record_position, 0);
    // The reader now stands at offset 0 with nothing before it to step back over, so the same call
    // reports the start and leaves the position alone.
    EXPECT_EQ(skip_qlm_records(reader_, 0), step_start_reached);
    EXPECT_EQ(reader_.data_file.tell(), 0);
}

TEST_F(RecordNavigation, SkipBackInEveryFraming) {
    struct framing_case {
        const char* what;
        std::int16_t type_code;
        std::int16_t spectral_flag;
    };
    const framing_case cases[] = {{"short", 1000, 0}, {"long, spectra file", 1000, 1}, {"long, high type", 3000, 0}};
    for (const framing_case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_ = qlm_reader{};
        // Beams cycle, so the records differ in length.
        const fixture::data_file data = cycling_records(8, c.type_code, c.spectral_flag);
        ASSERT_TRUE(open_data(data, c.spectral_flag));
        for (int k = 0; k < 6; ++k) pass_record(reader_);  // record 5 is current
        // The reader stands behind record 5, so a count of -2 steps back over records 5, 4 and 3
        // and ends at the start of record 3. In general a count of n ends n records from the
        // current one.
        EXPECT_EQ(skip_qlm_records(reader_, -2), step_ok);
        EXPECT_EQ(reader_.record_position, data.record_offsets[3]);
        EXPECT_EQ(reader_.data_file.tell(), data.record_offsets[3]);
        pass_record(reader_);
        EXPECT_EQ(get_qlm_beam(reader_), 0);  // record 3
        // Fewer than 20 records before: the move ends on the first record.
        EXPECT_EQ(skip_qlm_records(reader_, -20), step_start_reached);
        EXPECT_EQ(reader_.record_position, 0);
        EXPECT_EQ(reader_.data_file.tell(), 0);
    }
}

TEST_F(RecordNavigation, SkipForwardReadsAndAdvances) {
    const fixture::data_file data = cycling_records(5);
    ASSERT_TRUE(open_data(data));
    pass_record(reader_);
    // Record 0 is current and the reader stands at record 1, so a count of 3 passes only records 1
    // and 2 and stops at the start of record 3.
    EXPECT_EQ(skip_qlm_records(reader_, 3), step_ok);
    EXPECT_EQ(reader_.record_position, data.record_offsets[3]);
    EXPECT_EQ(reader_.data_file.tell(), data.record_offsets[3]);
    // Two more records, then no prefix can be read.
    EXPECT_EQ(skip_qlm_records(reader_, 4), step_past_end);
}

TEST_F(RecordNavigation, DamagedTrailers) {
    fixture::data_file data;
    data.add_record(make_record(t0, 0));
    fixture::record_desc huge_trailer = make_record(t0 + 1, 1);
    huge_trailer.trailer = 5000;  // would move before the start of the file
    data.add_record(huge_trailer);
    fixture::record_desc wrong_trailer = make_record(t0 + 2, 2);
    // Stepping back by this trailer would land inside record 2 itself. The next check shows that
    // the trailer of the current record is not used.
    wrong_trailer.trailer = 3;
    data.add_record(wrong_trailer);
    data.add_record(make_record(t0 + 3, 0));
    ASSERT_TRUE(open_data(data));
    for (int k = 0; k < 3; ++k) pass_record(reader_);  // record 2 is current

    // Over the current record the length it was read with counts.
    EXPECT_EQ(skip_qlm_records(reader_, 0), step_ok);
    EXPECT_EQ(reader_.record_position, data.record_offsets[2]);
    EXPECT_EQ(reader_.data_file.tell(), data.record_offsets[2]);

    pass_record(reader_);
    // The step over record 2 again uses its length and reaches the start of record 3's predecessor
    // correctly; the next step takes the 5000 from record 1's trailer. That would go below zero,
    // so the move ends at offset 0 and reports the start.
    EXPECT_EQ(skip_qlm_records(reader_, -1), step_start_reached);
    EXPECT_EQ(reader_.record_position, 0);
    EXPECT_EQ(reader_.data_file.tell(), 0);
}

// --- Times -----------------------------------------------------------------------

TEST_F(RecordNavigation, CompareTimeFieldByField) {
    struct compare_case {
        qlm_time_key a;
        qlm_time_key b;
        std::int32_t result;
    };
    // Fields count in the order year, day, hour, minute, second, and the first that differs
    // decides: in the first case year 103 beats 102 although day 5 is less than 360. The result is
    // exactly 1, 0 or -1.
    const compare_case cases[] = {
        {{103, 5, 0, 0, 0}, {102, 360, 23, 59, 59}, 1},
        {{102, 360, 23, 59, 59}, {103, 5, 0, 0, 0}, -1},
        {{103, 5, 1, 2, 3}, {103, 5, 1, 2, 3}, 0},
        {{103, 6, 0, 0, 0}, {103, 5, 23, 59, 59}, 1},
        {{103, 5, 1, 0, 0}, {103, 5, 0, 59, 59}, 1},
        {{103, 5, 1, 2, 0}, {103, 5, 1, 3, 0}, -1},
        {{103, 5, 1, 2, 4}, {103, 5, 1, 2, 3}, 1},
        {{-1, 5, 0, 0, 0}, {0, 1, 0, 0, 0}, -1},  // signed
        {{90, 1, 0, 0, 0}, {69, 365, 23, 59, 59}, 1},
    };
    for (const compare_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.year << "/" << c.a.day_of_year << " vs " << c.b.year << "/"
                                        << c.b.day_of_year);
        EXPECT_EQ(compare_qlm_time(c.a, c.b), c.result);
    }
}

TEST_F(RecordNavigation, TimeOfTheCurrentRecordInUtc) {
    struct time_case {
        std::int32_t stamp;
        qlm_time_key key;
    };
    // Years count from 1900 and days from 1, so 14 February 2003 is year 103, day 31 + 14 = 45.
    // Stamps are signed: -1 is the last second of 1969, and the 1901 case lies close to the lowest
    // 32-bit value.
    const time_case cases[] = {
        {fixture::utc_seconds(2003, 2, 14, 12, 30, 5), {103, 45, 12, 30, 5}},
        {fixture::utc_seconds(2004, 12, 31, 23, 59, 59), {104, 366, 23, 59, 59}},
        {fixture::utc_seconds(2003, 1, 1, 0, 0, 0), {103, 1, 0, 0, 0}},
        {0, {70, 1, 0, 0, 0}},
        {-1, {69, 365, 23, 59, 59}},
        {fixture::utc_seconds(1901, 12, 14, 0, 0, 0), {1, 348, 0, 0, 0}},
    };
    for (const time_case& c : cases) {
        SCOPED_TRACE(c.stamp);
        reader_ = qlm_reader{};
        fixture::data_file data;
        data.add_record(make_record(c.stamp, 2));
        ASSERT_TRUE(open_data(data));
        std::int16_t y = 0, d = 0, h = 0, m = 0, s = 0;
        // No record has been read by the test itself: opening the file already makes the first
        // record current, with its time and beam available.
        EXPECT_EQ(get_qlm_time(reader_, y, d, h, m, s), c.stamp);
        EXPECT_EQ(y, c.key.year);
        EXPECT_EQ(d, c.key.day_of_year);
        EXPECT_EQ(h, c.key.hour);
        EXPECT_EQ(m, c.key.minute);
        EXPECT_EQ(s, c.key.second);
        EXPECT_EQ(get_qlm_beam(reader_), 2);
    }
}

// --- Finding a time ------------------------------------------------------------------

TEST_F(RecordNavigation, FindRightAfterOpening) {
    // Records 10 seconds apart from 2003-05-03 10:00:00 (day 123).
    struct find_case {
        const char* what;
        std::int16_t year, day, hour, minute, second;
        int record;
    };
    // The result is the first record at or after the wanted time, or the last record if there is
    // none. For 10:00:31 record 3 at 10:00:30 is too early, so record 4 is taken. A year may be
    // given in full or counted from 1900.
    const find_case cases[] = {
        {"start of 1990", 90, 1, 0, 0, 0, 0},
        {"full year before the first", 2003, 123, 9, 59, 59, 0},
        {"exactly the third", 2003, 123, 10, 0, 20, 2},
        {"years since 1900", 103, 123, 10, 0, 20, 2},
        {"between two records", 2003, 123, 10, 0, 31, 4},
        {"after the last", 2004, 1, 0, 0, 0, 5},
        {"1900 is year 0 since 1900", 1900, 1, 0, 0, 0, 0},
    };
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_ = qlm_reader{};
        fixture::data_file data;
        for (int k = 0; k < 6; ++k) data.add_record(make_record(t0 + 10 * k, static_cast<std::int16_t>(k % 3)));
        ASSERT_TRUE(open_data(data));
        std::int16_t changed = 5;
        ASSERT_EQ(find_qlm_time(reader_, c.year, c.day, c.hour, c.minute, c.second, changed), 1);
        EXPECT_EQ(current_time(reader_), t0 + 10 * c.record);
        // A find also changes the selection: radar and beam become those of the found record, so a
        // walk continued from here follows that beam only.
        EXPECT_EQ(reader_.selected_radar, 0);
        EXPECT_EQ(reader_.selected_beam, c.record % 3);
        // The body was read: the reader stands on the record after the found one.
        const std::int32_t next =
            c.record + 1 < 6 ? data.record_offsets[static_cast<std::size_t>(c.record + 1)] : end_of(data);
        EXPECT_EQ(reader_.record_position, next);
        EXPECT_EQ(reader_.data_file.tell(), next);
    }
}

TEST_F(RecordNavigation, FindSearchesBackwardInStepsOfTwenty) {
    fixture::data_file data;
    for (int k = 0; k < 50; ++k) data.add_record(make_record(t0 + 10 * k, static_cast<std::int16_t>(k % 3)));
    ASSERT_TRUE(open_data(data));
    // With every beam selected the walk below delivers each record, so the first record and 45
    // further ones end on record 45 at t0 + 450.
    ASSERT_EQ(set_qlm_beam(reader_, -1), 1);
    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    for (int k = 1; k <= 45; ++k) ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    ASSERT_EQ(current_time(reader_), t0 + 450);

    struct back_case {
        std::int32_t wanted;
        int record;
    };
    // From record 45 one step of 20 lands exactly on record 25, which is
    // taken. From the last record (49) one step lands on 29, so 40 is found
    // scanning forward from there; 5 takes steps to 29, 9 and the start.
    const back_case cases[] = {{t0 + 250, 25}, {t0 + 400, 40}, {t0 + 45, 5}, {t0 - 1000, 0}, {t0 + 251, 26}};
    // For t0 + 251 the steps go from record 49 to 29, still too late, and then to 9. The scan
    // forward from there passes record 25 at t0 + 250 and stops at 26.
    for (const back_case& c : cases) {
        SCOPED_TRACE(c.record);
        // seconds_to_utc counts days of the year from 0 and find_qlm_time from 1, hence the + 1
        // below: 3 May 2003 is 122 in the first and 123 in the second.
        const utc_time wanted = seconds_to_utc(c.wanted);
        ASSERT_EQ(find_qlm_time(reader_, static_cast<std::int16_t>(wanted.year_since_1900 + 1900),
                                static_cast<std::int16_t>(wanted.day_of_year + 1), static_cast<std::int16_t>(wanted.hour),
                                static_cast<std::int16_t>(wanted.minute), static_cast<std::int16_t>(wanted.second),
                                changed),
                  1);
        EXPECT_EQ(current_time(reader_), t0 + 10 * c.record);
        EXPECT_EQ(reader_.record_position, data.record_offsets[static_cast<std::size_t>(c.record + 1)]);
        EXPECT_EQ(reader_.selected_beam, c.record % 3);
        // Back to the last record for the next case.
        ASSERT_EQ(find_qlm_time(reader_, 2003, 123, 11, 0, 0, changed), 1);
        ASSERT_EQ(current_time(reader_), t0 + 490);
    }
}

TEST_F(RecordNavigation, FindReportsTheBlocksItReads) {
    fixture::header_file header = navigation_header();
    fixture::header_block_desc second;
    second.site = navigation_site();
    second.site.site_name = "second";
    const std::int32_t second_at = header.add_block(second);
    fixture::data_file data;
    for (int k = 0; k < 6; ++k) {
        fixture::record_desc record = make_record(t0 + k, 0);
        // Records 0 to 2 refer to the first header block and records 3 to 5 to the second, so a
        // search between t0 + 2 and t0 + 3 crosses the change.
        record.header_offset = k < 3 ? 0 : second_at;
        data.add_record(record);
    }
    // The pair is written by hand because open_data always uses the header with a single block.
    // Both names must agree except for the first letter, d for data and h for header.
    const std::string path = dir_ + "/d03200a.mom";
    ASSERT_TRUE(fixture::write_file(path, data.bytes));
    ASSERT_TRUE(fixture::write_file(dir_ + "/h03200a.mom", header.bytes));
    ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);

    std::int16_t changed = 0;
    ASSERT_EQ(find_qlm_time(reader_, 103, 123, 10, 0, 1, changed), 1);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(find_qlm_time(reader_, 103, 123, 10, 0, 4, changed), 1);
    EXPECT_EQ(changed, 1);
    char name[32];
    get_qlm_site_name(reader_, name);
    EXPECT_STREQ(name, "second");
    // Back across the change of block.
    ASSERT_EQ(find_qlm_time(reader_, 103, 123, 10, 0, 0, changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(current_time(reader_), t0);
    get_qlm_site_name(reader_, name);
    EXPECT_STREQ(name, "navigation");
}

TEST_F(RecordNavigation, FindNeverReadsAPrefixFromInsideARecordRunningPastTheEnd) {
    // The record that does not fit is either the last one with 3 bytes cut off, or one with
    // another record behind it and a length of 20000. Both must give the same result, so the
    // record at t0 + 40 is not found.
    for (const bool last_only : {true, false}) {
        SCOPED_TRACE(last_only ? "last record cut short" : "record in the middle too long");
        reader_ = qlm_reader{};
        fixture::data_file data;
        for (int k = 0; k < 3; ++k) data.add_record(make_record(t0 + 10 * k, static_cast<std::int16_t>(k)));
        fixture::record_desc runaway = make_record(t0 + 30, 1);
        if (!last_only) runaway.length = 20000;
        const std::int32_t runaway_at = data.add_record(runaway);
        if (last_only) {
            data.truncate(data.bytes.size() - 3);
        } else {
            data.add_record(make_record(t0 + 40, 2));
        }
        testing::internal::CaptureStderr();
        const bool opened = open_data(data);
        std::int16_t changed = 0;
        // The wanted time lies after all records, which forces the search to try to pass the one
        // that does not fit.
        const std::int16_t found = find_qlm_time(reader_, 2004, 1, 0, 0, 0, changed);
        // Everything about the found record is copied before next_qlm_record is called, as that
        // call may move the reader. The assertions wait until the capture has ended.
        const std::int32_t found_time = current_time(reader_);
        const std::int16_t beam = get_qlm_beam(reader_);
        const std::int32_t type = reader_.record_type;
        const std::int64_t after_body = reader_.record_position;
        const std::int64_t length = reader_.record_length;
        const std::int16_t next = next_qlm_record(reader_, changed);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened);
        // The search ends on the record it cannot pass, read from its own start.
        EXPECT_EQ(found, 1);
        EXPECT_EQ(found_time, t0 + 30);
        EXPECT_EQ(beam, 1);
        EXPECT_EQ(type, 1000);
        // The position is the record's start plus its claimed length, which lies beyond the end of
        // the file, so the following call has nothing to deliver.
        EXPECT_EQ(after_body, runaway_at + length);
        EXPECT_EQ(next, 0);
    }
}

// --- Selection and the walk --------------------------------------------------------------

TEST_F(RecordNavigation, RadarAndBeamSelectionRanges) {
    const fixture::data_file data = cycling_records(1);
    ASSERT_TRUE(open_data(data));
    reader_.selected_radar = 0;
    reader_.selected_beam = 2;
    struct select_case {
        bool radar;
        std::int16_t value;
        std::int16_t result;
    };
    // One radar record; four beams.
    const select_case cases[] = {{true, 1, 0},   {true, -2, 0},  {true, 0, 1},   {true, -1, 1},
                                 {false, 4, 0},  {false, -2, 0}, {false, 3, 1},  {false, 0, 1},
                                 {false, -1, 1}, {false, 100, 0}};
    // The selection is not reset between cases, so a refused value is compared with the last
    // accepted one: beam -2 leaves the initial 2 in place, and 100 leaves the -1 accepted just
    // before it.
    for (const select_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.radar ? "radar " : "beam ") << c.value);
        const std::int16_t radar_before = reader_.selected_radar;
        const std::int16_t beam_before = reader_.selected_beam;
        EXPECT_EQ(c.radar ? set_qlm_radar(reader_, c.value) : set_qlm_beam(reader_, c.value), c.result);
        if (c.radar) {
            EXPECT_EQ(reader_.selected_radar, c.result ? c.value : radar_before);
        } else {
            EXPECT_EQ(reader_.selected_beam, c.result ? c.value : beam_before);
        }
    }
    // With any radar selected the bound comes from the one radar record.
    ASSERT_EQ(set_qlm_radar(reader_, -1), 1);
    EXPECT_EQ(set_qlm_beam(reader_, 3), 1);
    EXPECT_EQ(set_qlm_beam(reader_, 4), 0);
}

TEST_F(RecordNavigation, WalkDeliversOnlyRecordsOfTheSelection) {
    // Of the seven records only 1 and 4 have beam 1. The positions checked below are the starts of
    // records 2 and 5, because the body of a delivered record has been read as well.
    const fixture::data_file data = cycling_records(7);
    ASSERT_TRUE(open_data(data));
    ASSERT_EQ(set_qlm_radar(reader_, 0), 1);
    ASSERT_EQ(set_qlm_beam(reader_, 1), 1);
    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(current_time(reader_), t0 + 1);
    EXPECT_EQ(reader_.record_position, data.record_offsets[2]);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(current_time(reader_), t0 + 4);
    EXPECT_EQ(reader_.record_position, data.record_offsets[5]);
    EXPECT_EQ(next_qlm_record(reader_, changed), 0);

    // The walk can begin again.
    ASSERT_EQ(set_qlm_beam(reader_, -1), 1);
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    // The first record of a walk reports a change even though the same header block was in use
    // before; records after it report one only when the block differs.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(current_time(reader_), t0);
    for (int k = 1; k < 7; ++k) {
        ASSERT_EQ(next_qlm_record(reader_, changed), 1);
        EXPECT_EQ(current_time(reader_), t0 + k);
        EXPECT_EQ(get_qlm_beam(reader_), k % 3);
    }
    EXPECT_EQ(reader_.record_position, end_of(data));
    EXPECT_EQ(next_qlm_record(reader_, changed), 0);
}

// One missing byte is enough to keep a record from being delivered by the walk. A find treats such
// a record differently and can end on it.
TEST_F(RecordNavigation, LastRecordRunningPastTheEndIsNotDelivered) {
    fixture::data_file data = cycling_records(3);
    data.add_record(make_record(t0 + 3, 0));
    data.truncate(data.bytes.size() - 1);
    ASSERT_TRUE(open_data(data));
    set_qlm_beam(reader_, -1);
    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(current_time(reader_), t0 + 2);
    EXPECT_EQ(next_qlm_record(reader_, changed), 0);
}

TEST_F(RecordNavigation, RecordsOutsideTheTablesHaveNoModeAndNoItems) {
    struct outside_case {
        const char* what;
        std::int16_t radar;
        std::int16_t beam;
    };
    // Beam 3 points at mode 4; beam 13 lies past the 13-entry beam table.
    const outside_case cases[] = {{"radar 1", 1, 0}, {"radar -1", -1, 0}, {"mode outside", 0, 3},
                                  {"beam past the table", 0, 13}, {"negative beam", 0, -1}};
    for (const outside_case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_ = qlm_reader{};
        fixture::data_file data;
        data.add_record(make_record(t0, 0));
        // The block is sized for beam 0 before radar and beam are replaced, so the record itself
        // is well formed and only its indexes are odd.
        fixture::record_desc odd = make_record(t0 + 1, 0);
        odd.radar = c.radar;
        odd.beam = c.beam;
        odd.coherent_integrations = 55;  // mode words, which no mode may take
        odd.mode_count = 56;
        data.add_record(odd);
        data.add_record(make_record(t0 + 2, 0));
        ASSERT_TRUE(open_data(data));
        // Any radar and any beam must be selected, or the walk would pass over the odd record
        // instead of delivering it without a mode.
        ASSERT_EQ(set_qlm_radar(reader_, -1), 1);
        ASSERT_EQ(set_qlm_beam(reader_, -1), 1);
        std::int16_t changed = 0;
        ASSERT_EQ(first_qlm_record(reader_, changed), 1);
        ASSERT_EQ(next_qlm_record(reader_, changed), 1);
        EXPECT_EQ(current_time(reader_), t0 + 1);
        EXPECT_EQ(reader_.current_mode, -1);
        EXPECT_EQ(current_item_count(reader_), 0);
        for (int mode = 0; mode < 4; ++mode) {
            mode_entry entry;
            read_mode_entry(reader_.site_config, mode, entry);
            EXPECT_NE(entry.coherent_integrations, 55) << "mode " << mode;
            EXPECT_NE(entry.mode_count, 56) << "mode " << mode;
        }
        // The walk goes on past it.
        ASSERT_EQ(next_qlm_record(reader_, changed), 1);
        EXPECT_EQ(current_time(reader_), t0 + 2);
        EXPECT_EQ(reader_.current_mode, 0);
        EXPECT_EQ(current_item_count(reader_), 4);
    }
}

TEST_F(RecordNavigation, RecordsOfAnotherRadarAreSkippedForRadarZero) {
    fixture::data_file data;
    // The radars alternate 0, 1, 0, 1 while the beam stays 0, so only the radar can decide.
    // Records 0 and 2 are delivered, and record 3 is passed over before the walk ends.
    for (int k = 0; k < 4; ++k) {
        fixture::record_desc record = make_record(t0 + k, 0);
        record.radar = static_cast<std::int16_t>(k % 2);
        data.add_record(record);
    }
    ASSERT_TRUE(open_data(data));
    ASSERT_EQ(set_qlm_radar(reader_, 0), 1);
    ASSERT_EQ(set_qlm_beam(reader_, -1), 1);
    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    EXPECT_EQ(current_time(reader_), t0);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(current_time(reader_), t0 + 2);
    EXPECT_EQ(next_qlm_record(reader_, changed), 0);
}

}  // namespace
