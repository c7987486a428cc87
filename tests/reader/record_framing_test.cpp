// Opening a data file with its header file, the three record prefix layouts
// with their short and long framing, the mode words, and the site
// configuration block switch with its once-per-run error report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
using reader_test::site_name_held;
using reader_test::stdin_from_text;
using reader_test::t0;

// Mode 0: 40 heights of 64 points; mode 1: 2 heights of 8 points.
fixture::site_desc framing_site(const std::string& name = "framing") {
    // Each beam has its own mode, so the beam number in a record decides its item count and the
    // length tests use it. The last two arguments of standard_mode are the coherent integrations
    // and the mode count, 3 and 4; a record's own mode words use other numbers so the two sources
    // can be told apart.
    fixture::site_desc site;
    site.site_name = name;
    site.beam_count = 2;
    site.modes = {reader_test::standard_mode(40, 64, 3, 4), reader_test::standard_mode(2, 8, 3, 4)};
    site.beams = {{0, 0}, {0, 1}};
    site.directions = {{"vertical", 0, 90}};
    return site;
}

fixture::header_file header_with(const std::string& name, std::int32_t offset = 0) {
    return reader_test::header_holding(framing_site(name), offset);
}

// A moments record of beam 0 (40 compact items).
fixture::record_desc moments_record(std::int32_t time, std::int32_t header_offset = 0) {
    return reader_test::blank_moments_record(time, 40, header_offset);
}

// Each test writes a small data and header file pair and opens it with a new reader. Many tests
// then call the single steps, such as read_qlm_record_header and advance_qlm_record, directly and
// look at the reader's fields.
class RecordFraming : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture::make_scratch_dir("readertests-framing");
        ASSERT_FALSE(dir_.empty());
    }

    // Writes the pair as dYYJJJx / hYYJJJx and returns the data file's path.
    std::string write_pair(const fixture::header_file& header, const std::vector<std::uint8_t>& data,
                           const std::string& extension = ".mom") {
        // The data file and its header file share the name 03123a and differ only in the first
        // letter, d or h, which is how the reader finds the second from the first.
        return reader_test::write_file_pair(dir_, "03123a" + extension, header, data);
    }

    std::string dir_;
    qlm_reader reader_;
};

// Decodes the entry from the configuration block the reader holds at the moment. This shows
// whether a record's mode words have replaced the values that came from the header file.
mode_entry mode_held(const kelvane::qlm_reader& reader, int mode) {
    mode_entry entry;
    read_mode_entry(reader.site_config, mode, entry);
    return entry;
}

// --- Opening ----------------------------------------------------------------

TEST_F(RecordFraming, OpenStandsOnTheFirstRecordWithItsBlock) {
    fixture::data_file data;
    fixture::record_desc first = moments_record(t0 + 5, 600);
    first.beam = 1;
    // Beam 1 has 2 heights, and a compact moments item takes 5 bytes per height.
    first.data_block.assign(5 * 2, 0);
    data.add_record(first);
    data.add_record(moments_record(t0 + 10, 600));
    const std::string path = write_pair(header_with("opened", 600), data.bytes);

    ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);
    const qlm_reader& state = reader_;
    EXPECT_EQ(state.open_file_name, path);
    EXPECT_EQ(state.data_file_length, static_cast<std::int32_t>(data.bytes.size()));
    // Opening has already read the prefix, as the beam and time below show, yet both positions
    // must be back at 0. Otherwise a following first or next call would start in the middle of the
    // record.
    EXPECT_EQ(state.record_position, 0);
    EXPECT_EQ(state.data_file.tell(), 0);
    // The block was placed at 600 and the record carries the same offset, so a reader that ignored
    // the offset would not find the name.
    EXPECT_EQ(state.cached_header_offset, 600);
    EXPECT_EQ(site_name_held(reader_), "opened");
    EXPECT_EQ(get_qlm_beam(reader_), 1);
    std::int16_t y, d, h, m, s;
    EXPECT_EQ(get_qlm_time(reader_, y, d, h, m, s), t0 + 5);
}

TEST_F(RecordFraming, OpenFailsWithoutTheDataFileOrTheHeaderFile) {
    fixture::data_file data;
    data.add_record(moments_record(t0));
    const std::string path = write_pair(header_with("x"), data.bytes);
    // This open must succeed first, so that the failing one below has files to close.
    ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);

    // A missing data file closes the one held.
    EXPECT_EQ(open_qlm_file(reader_, dir_ + "/d99001a.mom", 0), 0);
    EXPECT_FALSE(reader_.data_file.is_open());
    EXPECT_FALSE(reader_.header_file.is_open());
    EXPECT_EQ(reader_.open_file_name, "");

    // A data file without its header file is closed again.
    ASSERT_TRUE(fixture::write_file(dir_ + "/d99002a.mom", data.bytes));
    EXPECT_EQ(open_qlm_file(reader_, dir_ + "/d99002a.mom", 0), 0);
    EXPECT_FALSE(reader_.data_file.is_open());
    EXPECT_FALSE(reader_.header_file.is_open());
    EXPECT_EQ(reader_.open_file_name, "");
}

// A path refused before any file is touched (too long, or no file name)
// ends like every other failed open: the file opened before is closed too.
TEST_F(RecordFraming, RefusedPathLeavesNoFileOpen) {
    fixture::data_file data;
    data.add_record(moments_record(t0));
    const std::string path = write_pair(header_with("x"), data.bytes);
    // The first path has a name of 300 letters, the second ends in a slash and has no name at all.
    // Each is tried with a good file open, so the reader must drop that file even though the new
    // path never reached the disk.
    for (const std::string& refused : {dir_ + "/" + std::string(300, 'd') + ".mom", dir_ + "/"}) {
        SCOPED_TRACE(refused.size());
        ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);
        testing::internal::CaptureStderr();
        const std::int16_t opened = open_qlm_file(reader_, refused, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(reader_.data_file.is_open());
        EXPECT_FALSE(reader_.header_file.is_open());
        EXPECT_EQ(reader_.open_file_name, "");
    }
}

TEST_F(RecordFraming, ReopeningTheSamePathKeepsTheFilesAndResetsThePosition) {
    fixture::data_file data;
    // The beams alternate 0, 1, 0, and the data sizes follow them: 200 bytes for 40 heights and 10
    // bytes for 2.
    for (int k = 0; k < 3; ++k) {
        fixture::record_desc record = moments_record(t0 + k);
        record.beam = static_cast<std::int16_t>(k % 2);
        record.data_block.assign(k % 2 == 0 ? 5 * 40 : 5 * 2, 0);
        data.add_record(record);
    }
    const std::string path = write_pair(header_with("kept"), data.bytes);
    ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);
    std::int16_t changed = 0;
    // Beam -1 selects records of every beam. Without it the next call could pass over the beam 1
    // record that the check below expects.
    set_qlm_beam(reader_, -1);
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    ASSERT_EQ(get_qlm_beam(reader_), 1);

#ifndef _WIN32
    // With the files gone from the directory, only the open streams can serve.
    // (Windows refuses to remove an open file, so there the reset alone shows.)
    std::filesystem::remove(path);
    std::filesystem::remove(dir_ + "/h03123a.mom");
#endif
    // Six bytes cover the word and its terminating zero, so the held site name now reads "poked".
    // Only a new read of the block from the header file can bring "kept" back.
    std::memcpy(reader_.site_config.data(), "poked", 6);
    ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);
    EXPECT_EQ(reader_.record_position, 0);
    EXPECT_EQ(reader_.data_file.tell(), 0);
    EXPECT_EQ(get_qlm_beam(reader_), 0);
    EXPECT_EQ(site_name_held(reader_), "kept");  // the cache was reset, the block read again
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 1);

    // Another path closes both first, then fails to open the missing file.
    EXPECT_EQ(open_qlm_file(reader_, path + "x", 0), 0);
    EXPECT_FALSE(reader_.data_file.is_open());
}

TEST_F(RecordFraming, OpeningAnotherFileReadsItsOwnHeader) {
    fixture::data_file data;
    data.add_record(moments_record(t0));
    const std::string first = write_pair(header_with("first"), data.bytes);
    const std::string second = dir_ + "/d03124a.mom";
    // Both data files have the same bytes and the same header offset. The second name can
    // therefore only appear if the cached block is dropped when the path changes, not just when
    // the offset does.
    ASSERT_TRUE(fixture::write_file(second, data.bytes));
    ASSERT_TRUE(fixture::write_file(dir_ + "/h03124a.mom", header_with("second").bytes));
    ASSERT_EQ(open_qlm_file(reader_, first, 0), 1);
    EXPECT_EQ(site_name_held(reader_), "first");
    ASSERT_EQ(open_qlm_file(reader_, second, 0), 1);
    EXPECT_EQ(site_name_held(reader_), "second");
    EXPECT_EQ(reader_.open_file_name, second);
}

TEST_F(RecordFraming, EmptyDataFileOpensButHasNoFirstRecord) {
    const std::string path = write_pair(header_with("empty"), {});
    EXPECT_EQ(open_qlm_file(reader_, path, 0), 1);
    EXPECT_EQ(reader_.data_file_length, 0);
    // Starts at 7 so the check below proves that the failing call writes 0 and does not leave the
    // variable alone.
    std::int16_t changed = 7;
    EXPECT_EQ(first_qlm_record(reader_, changed), 0);
    EXPECT_EQ(changed, 0);
}

// --- Prefix layouts -----------------------------------------------------------

TEST_F(RecordFraming, MomentsLayoutModeWordsByStrictLengthTest) {
    // 40 heights: without mode words a record is 5 x 40 + 18 = 218 bytes.
    struct length_case {
        std::int16_t length;
        bool mode_words;
    };
    // Mode words are expected only when the length is greater than 218, not equal to it. A record
    // one byte longer, 219, already counts as having them, though the two words take four bytes.
    const length_case cases[] = {{217, false}, {218, false}, {219, true}, {222, true}};
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.length);
        reader_ = qlm_reader{};
        fixture::data_file data;
        fixture::record_desc record = moments_record(t0);
        if (c.mode_words) {
            record.coherent_integrations = 7;
            record.mode_count = 9;
        }
        record.length = c.length;
        data.add_record(record);
        ASSERT_EQ(open_qlm_file(reader_, write_pair(header_with("m"), data.bytes), 0), 1);

        std::int16_t changed = 0;
        ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
        EXPECT_EQ(reader_.record_length, c.length);
        // The fixed prefix is 16 bytes here: type code 2, length 2 and 12 more up to the beam. The
        // two mode words of 2 bytes each bring it to 20.
        EXPECT_EQ(reader_.data_file.tell(), c.mode_words ? 20 : 16);
        // Without mode words in the record, the entry keeps the 3 and 4 that came from the site
        // block.
        EXPECT_EQ(mode_held(reader_, 0).coherent_integrations, c.mode_words ? 7 : 3);
        EXPECT_EQ(mode_held(reader_, 0).mode_count, c.mode_words ? 9 : 4);
    }
}

TEST_F(RecordFraming, SpectraLayoutHasLongLengthsAndNoFlagsWord) {
    // Beam 1: 2 heights of 8 points, so a record without mode words is
    // 2 x (4 x 8 + 5) + 22 = 96 bytes.
    struct length_case {
        std::int32_t length;
        bool mode_words;
    };
    // 96 and 97 lie on both sides of the strict limit. 70000 does not fit in 16 bits, so it only
    // comes back whole if the length is read as four bytes.
    const length_case cases[] = {{96, false}, {97, true}, {70000, true}};
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.length);
        reader_ = qlm_reader{};
        fixture::data_file data(1);
        fixture::record_desc record = moments_record(t0);
        record.beam = 1;
        record.data_block.assign(2 * (4 * 8 + 5), 0);
        if (c.mode_words) {
            record.coherent_integrations = 21;
            record.mode_count = 22;
        }
        record.length = c.length;
        data.add_record(record);
        ASSERT_EQ(open_qlm_file(reader_, write_pair(header_with("s"), data.bytes, ".spc"), 1), 1);

        std::int16_t changed = 0;
        ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
        EXPECT_EQ(reader_.record_length, c.length);
        // No flags word is stored in this layout, so the 1 comes from the spectral flag given when
        // the file is opened.
        EXPECT_EQ(reader_.record_flags, 1);
        EXPECT_FALSE(reader_.raw_present);
        // The long length makes the prefix two bytes longer than in a moments file: 18 bytes, or
        // 22 with the mode words.
        EXPECT_EQ(reader_.data_file.tell(), c.mode_words ? 22 : 18);
        EXPECT_EQ(mode_held(reader_, 1).coherent_integrations, c.mode_words ? 21 : 3);
    }
}

TEST_F(RecordFraming, HighTypeCodesReadFlagsAndAlwaysModeWords) {
    struct high_case {
        std::int16_t spectral_flag;
        std::int16_t flags;
        bool raw;
    };
    // The record's own flags word wins over the spectral flag of the open call. Raw data depends
    // on bit 4 alone, so flags 5 and 4 have it and flags 1 does not.
    const high_case cases[] = {{0, 0, false}, {0, 5, true}, {1, 4, true}, {1, 1, false}};
    for (const high_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spectral " << c.spectral_flag << " flags " << c.flags);
        reader_ = qlm_reader{};
        fixture::data_file data(c.spectral_flag);
        fixture::record_desc record = moments_record(t0);
        record.type_code = 3000;
        record.flags = c.flags;
        record.coherent_integrations = 11;
        record.mode_count = 12;
        record.data_block.clear();
        record.length = 28;  // no room for any data: the words are read all the same
        data.add_record(record);
        ASSERT_EQ(open_qlm_file(reader_, write_pair(header_with("h"), data.bytes), c.spectral_flag), 1);

        std::int16_t changed = 0;
        ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
        EXPECT_EQ(reader_.record_flags, c.flags);
        EXPECT_EQ(reader_.raw_present, c.raw);
        EXPECT_EQ(reader_.record_length, 28);
        // 2 bytes of type code, 4 of length, 2 of flags, 12 up to the beam and 4 of mode words
        // make 24.
        EXPECT_EQ(reader_.data_file.tell(), 24);
        EXPECT_EQ(mode_held(reader_, 0).coherent_integrations, 11);
        EXPECT_EQ(mode_held(reader_, 0).mode_count, 12);
    }
}

TEST_F(RecordFraming, FlagsOfAHighTypeRecordDecideTheFramingOfLaterLowTypeRecords) {
    for (const std::int16_t spectral_flag : {std::int16_t{0}, std::int16_t{1}}) {
        SCOPED_TRACE(spectral_flag);
        reader_ = qlm_reader{};
        // The flags word turns a moments file into long framing and a spectra
        // file into short framing for the records after it.
        const std::int16_t flags = spectral_flag == 0 ? 1 : 0;
        // The value is the opposite of what the open call sets, so the low type record after it
        // can only be read correctly if the flags word stays in force.
        fixture::data_file data(spectral_flag);
        fixture::record_desc high = moments_record(t0);
        high.type_code = 3000;
        high.flags = flags;
        high.coherent_integrations = 1;
        high.mode_count = 1;
        high.data_block.clear();
        data.add_record(high);
        fixture::record_desc low = moments_record(t0 + 1);
        low.beam = 1;
        // The item size must match the framing the reader will use: a spectra item of beam 1 takes
        // 4 x 8 + 5 = 37 bytes, a compact one 5.
        low.data_block.assign(flags != 0 ? 2 * (4 * 8 + 5) : 5 * 2, 0);
        const std::int32_t low_at = data.add_record(low);
        ASSERT_EQ(open_qlm_file(reader_, write_pair(header_with("f"), data.bytes), spectral_flag), 1);

        std::int16_t changed = 0;
        ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
        // Reading a prefix does not move to the next record. The advance step does that, using the
        // length just read, so the two must alternate.
        ASSERT_EQ(advance_qlm_record(reader_), step_ok);
        ASSERT_EQ(reader_.record_position, low_at);
        ASSERT_EQ(read_qlm_record_header(reader_, changed), step_ok);
        EXPECT_EQ(reader_.record_flags, flags);
        EXPECT_EQ(reader_.record_length, static_cast<std::int32_t>(data.bytes.size()) - low_at);
        EXPECT_EQ(reader_.data_file.tell(), low_at + (flags != 0 ? 18 : 16));
        EXPECT_EQ(get_qlm_beam(reader_), 1);
        // Landing exactly on the end of the file is still step_ok. The missing record is noticed
        // only by the next prefix read.
        EXPECT_EQ(advance_qlm_record(reader_), step_ok);
        EXPECT_EQ(reader_.record_position, static_cast<std::int32_t>(data.bytes.size()));
    }
}

TEST_F(RecordFraming, ShortLengthIsSignExtended) {
    fixture::data_file data;
    fixture::record_desc record = moments_record(t0);
    // The short length field holds 16 bits, and 0xFFFF read as a signed value is -1. Advancing by
    // such a length must be refused with step_past_end and not move the reader backwards.
    record.length = 0xFFFF;
    data.add_record(record);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_qlm_file(reader_, write_pair(header_with("neg"), data.bytes), 0), 1);
    std::int16_t changed = 0;
    EXPECT_EQ(read_qlm_record_header(reader_, changed), step_ok);
    EXPECT_EQ(reader_.record_length, -1);
    EXPECT_EQ(advance_qlm_record(reader_), step_past_end);
    testing::internal::GetCapturedStderr();
}

TEST_F(RecordFraming, DcPowerFromTheHundredsDigitOfTheTypeCode) {
    struct type_case {
        std::int16_t type_code;
        bool dc_power;
    };
    // The digit is found by dividing by 100 and taking the last digit: 3250 gives 32 and then 2,
    // so it has dc power, while 3016 gives 30 and then 0.
    const type_case cases[] = {{1000, false}, {1100, false}, {1200, true}, {216, true},  {1216, true},
                               {2200, true},  {1300, false}, {3000, false}, {3250, true}, {3016, false}};
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.type_code);
        reader_ = qlm_reader{};
        fixture::data_file data;
        fixture::record_desc record = moments_record(t0);
        record.type_code = c.type_code;
        // Type codes from 3000 on are read with mode words whatever their length, so the record
        // has to contain them.
        if (c.type_code >= 3000) {
            record.coherent_integrations = 1;
            record.mode_count = 1;
        }
        data.add_record(record);
        ASSERT_EQ(open_qlm_file(reader_, write_pair(header_with("dc"), data.bytes), 0), 1);
        EXPECT_EQ(reader_.record_type, c.type_code);
        EXPECT_EQ(reader_.dc_power_present, c.dc_power);
    }
}

TEST_F(RecordFraming, FileEndingInsideThePrefix) {
    struct cut_case {
        std::size_t keep;
        std::int16_t result;
    };
    // A moments record with mode words: 20 prefix bytes.
    const cut_case cases[] = {{0, step_end_of_data}, {1, step_end_of_data}, {2, step_prefix_short},
                              {15, step_prefix_short}, {16, step_prefix_short}, {19, step_prefix_short},
                              {20, step_ok}};
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.keep);
        reader_ = qlm_reader{};
        fixture::data_file data;
        fixture::record_desc record = moments_record(t0);
        record.coherent_integrations = 2;
        record.mode_count = 2;
        data.add_record(record);
        // The cut comes after the record is built, so its length field still describes the whole
        // record.
        data.truncate(c.keep);
        {
            stdin_from_text input(dir_, "");
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_EQ(open_qlm_file(reader_, write_pair(header_with("cut"), data.bytes), 0), 1);
            // Puts the stream back on the record, so the step under test starts at the type code
            // whatever the open did with the cut prefix.
            reader_.data_file.seek_set(0);
            std::int16_t changed = 0;
            EXPECT_EQ(read_qlm_record_header(reader_, changed), c.result);
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
        }
    }
}

// A prefix is taken in one piece when the file holds it whole and field by
// field when it ends inside it: at every cut, in every framing, each field
// holds the bytes that were there (0 for the rest) and the reader stands
// after the last byte it could read.
TEST_F(RecordFraming, EveryCutOfThePrefixLeavesTheFieldsReadSoFar) {
    struct framing_case {
        const char* name;
        std::int16_t spectral_flag;
        std::int16_t type_code;
        std::size_t length_size;
        std::size_t flags_size;
    };
    const framing_case framings[] = {{"short", 0, 1000, 2, 0}, {"long", 1, 1000, 4, 0}, {"high type", 0, 3000, 4, 2}};
    for (const framing_case& f : framings) {
        fixture::data_file data(f.spectral_flag);
        // The bytes within each of these numbers differ, so a field that is shifted, swapped or
        // cut one byte wrong gives a different value.
        fixture::record_desc record = moments_record(0x1a2b3c4d);
        record.type_code = f.type_code;
        record.flags = f.type_code >= 3000 ? 0x0102 : 0;
        record.radar = 0x0304;  // not radar 0: no mode is looked up
        record.beam = 0x0506;
        record.coherent_integrations = 2;
        record.mode_count = 2;
        data.add_record(record);
        const std::vector<std::uint8_t> whole = data.bytes;
        // This is 16 for the short, 18 for the long and 20 for the high type framing. The mode
        // words follow and end four bytes later.
        const std::size_t fields_end = 2 + f.length_size + f.flags_size + 12;  // up to the beam
        // Starts at 2 because a shorter file has no type code. It runs two bytes past the mode
        // words, to show that the reader does not go on into the data.
        for (std::size_t keep = 2; keep <= fields_end + 6; ++keep) {
            SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(keep));
            // Rebuilds the value a field must have after the cut, lowest byte first, with 0 for
            // each byte beyond it. In the short framing the time starts at byte 8, so with 10
            // bytes kept only 4d and 3c are there and the value is 0x3c4d.
            const auto held = [&](std::size_t at, std::size_t size) {
                std::uint32_t value = 0;
                for (std::size_t k = 0; k < size; ++k)
                    if (at + k < keep) value |= static_cast<std::uint32_t>(whole[at + k]) << (8 * k);
                // Two-byte fields are signed, so they go through int16_t before widening.
                return size == 2 ? static_cast<std::int32_t>(static_cast<std::int16_t>(value))
                                 : static_cast<std::int32_t>(value);
            };
            reader_ = qlm_reader{};
            fixture::data_file cut = data;
            cut.truncate(keep);
            // Standard input is replaced so that a wait for a character cannot hold up the test
            // run.
            stdin_from_text input(dir_, "\n");
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            ASSERT_EQ(open_qlm_file(reader_, write_pair(header_with("cut"), cut.bytes), 0), 1);
            qlm_reader& state = reader_;
            state.data_file.seek_set(0);
            state.record_flags = f.spectral_flag;  // the flags in force, as the first record leaves them
            std::int16_t changed = 0;
            const std::int16_t result = read_qlm_record_header(reader_, changed);
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            // The step succeeds only when both mode words are there too. A cut inside them still
            // leaves every fixed field filled.
            EXPECT_EQ(result, keep >= fields_end + 4 ? step_ok : step_prefix_short);
            EXPECT_EQ(state.record_length, held(2, f.length_size));
            std::size_t at = 2 + f.length_size;
            if (f.flags_size != 0) {
                EXPECT_EQ(state.record_flags, held(at, 2));
            }
            // From here the distances are the same in all three framings: time at 4, radar at 8
            // and beam at 10.
            at += f.flags_size;
            EXPECT_EQ(state.record_time, held(at + 4, 4));
            EXPECT_EQ(state.current_radar, held(at + 8, 2));
            EXPECT_EQ(state.current_beam, held(at + 10, 2));
            // The reader stops at the cut, or after the mode words if the file goes on.
            EXPECT_EQ(state.data_file.tell(), static_cast<std::int64_t>(std::min(keep, fields_end + 4)));
        }
    }
}

// --- The site configuration block switch ----------------------------------------

TEST_F(RecordFraming, BlockIsReadOnlyWhenTheHeaderOffsetChanges) {
    fixture::header_file header = header_with("one");
    fixture::header_block_desc two;
    two.site = framing_site("two");
    const std::int32_t two_at = header.add_block(two);
    fixture::data_file data;
    // The sequence holds both a repeated offset and a return to an earlier one. The return needs a
    // new read because the reader holds a single block, not one for each offset.
    const std::int32_t offsets[] = {0, 0, two_at, two_at, 0};
    for (int k = 0; k < 5; ++k) {
        fixture::record_desc record = moments_record(t0 + k, offsets[k]);
        if (k == 0) {
            // The record's mode words replace the block's until it is read again.
            record.coherent_integrations = 7;
            record.mode_count = 8;
        }
        data.add_record(record);
    }
    ASSERT_EQ(open_qlm_file(reader_, write_pair(header, data.bytes), 0), 1);
    set_qlm_beam(reader_, -1);

    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 1);  // the cache is reset: the block is read again
    EXPECT_EQ(site_name_held(reader_), "one");
    EXPECT_EQ(mode_held(reader_, 0).coherent_integrations, 7);

    // A block held is not read again for a record that carries its offset.
    std::memcpy(reader_.site_config.data(), "poked", 6);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(site_name_held(reader_), "poked");
    // This record has no mode words of its own, so the 7 written into the held block by the record
    // before it still stands.
    EXPECT_EQ(mode_held(reader_, 0).coherent_integrations, 7);

    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(site_name_held(reader_), "two");
    EXPECT_EQ(mode_held(reader_, 0).coherent_integrations, 3);
    EXPECT_EQ(reader_.cached_header_offset, two_at);

    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 0);

    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(site_name_held(reader_), "one");
    // The 3 instead of 7 shows that block one came from the file again, which wiped the earlier
    // record's mode words.
    EXPECT_EQ(mode_held(reader_, 0).coherent_integrations, 3);

    EXPECT_EQ(next_qlm_record(reader_, changed), 0);
}

TEST_F(RecordFraming, HeaderChangedCountsTheRecordsPassedOver) {
    // A record of beam 1 in another block lies between two records of beam 0
    // that share a block: passing over it reads two blocks.
    fixture::header_file header = header_with("one");
    fixture::header_block_desc two;
    two.site = framing_site("two");
    const std::int32_t two_at = header.add_block(two);
    fixture::data_file data;
    data.add_record(moments_record(t0, 0));
    fixture::record_desc other = moments_record(t0 + 1, two_at);
    other.beam = 1;
    other.data_block.assign(5 * 2, 0);
    data.add_record(other);
    data.add_record(moments_record(t0 + 2, 0));
    data.add_record(moments_record(t0 + 3, 0));
    ASSERT_EQ(open_qlm_file(reader_, write_pair(header, data.bytes), 0), 1);
    ASSERT_EQ(set_qlm_beam(reader_, 0), 1);

    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    std::int16_t y, d, h, m, s;
    EXPECT_EQ(get_qlm_time(reader_, y, d, h, m, s), t0 + 2);
    // The record delivered uses the same block as the one before it, but the change to block two
    // and back happened during this one call. The flag covers all reads in the call, so a caller
    // must not take it as a comparison of the two delivered records.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(site_name_held(reader_), "one");
    ASSERT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(changed, 0);
}

TEST_F(RecordFraming, HeaderReadErrorIsReportedOncePerRunAndWaitsForOneCharacter) {
    const fixture::header_file header = header_with("held", 600);
    // An offset 5000 bytes behind the last byte, so the seek succeeds but the read finds nothing.
    const std::int32_t past_end = static_cast<std::int32_t>(header.bytes.size()) + 5000;
    fixture::data_file data;
    const std::int32_t offsets[] = {600, past_end, past_end, 600};
    for (int k = 0; k < 4; ++k) data.add_record(moments_record(t0 + k, offsets[k]));
    const std::string path = write_pair(header, data.bytes);

    // Two characters are supplied so that the end of the test can tell one taken from none or
    // both.
    stdin_from_text input(dir_, "xy");
    ASSERT_EQ(open_qlm_file(reader_, path, 0), 1);
    set_qlm_beam(reader_, -1);
    std::int16_t changed = 0;
    ASSERT_EQ(first_qlm_record(reader_, changed), 1);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::int16_t delivered = next_qlm_record(reader_, changed);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\a");
    // The numbers are the seek result 0, the read result -1 and the offset of the block still
    // held, 600.
    EXPECT_EQ(err, "Header Read Error, pressing on...\n  0 -1  600\n");
    // The record is still delivered, with the block held before.
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(changed, 0);
    std::int16_t y, d, h, m, s;
    EXPECT_EQ(get_qlm_time(reader_, y, d, h, m, s), t0 + 1);
    EXPECT_EQ(site_name_held(reader_), "held");
    // The failed offset must not be stored as the one held. If it were, the next record with that
    // offset would look as if its block had been read.
    EXPECT_EQ(reader_.cached_header_offset, 600);

    // The same offset is tried again, silently, and waits for nothing.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(get_qlm_time(reader_, y, d, h, m, s), t0 + 2);

    // This record carries the offset of the block still held, so nothing is read and the change
    // flag stays 0.
    EXPECT_EQ(next_qlm_record(reader_, changed), 1);
    EXPECT_EQ(get_qlm_time(reader_, y, d, h, m, s), t0 + 3);
    EXPECT_EQ(changed, 0);

    // Exactly one character was taken from standard input.
    EXPECT_EQ(std::getchar(), 'y');
    EXPECT_EQ(std::getchar(), EOF);
}

TEST_F(RecordFraming, HeaderReadErrorLineNamesTheFailure) {
    // The first record's block fails while the file is being opened (cache -1).
    fixture::header_file header;
    fixture::header_block_desc bad_version;
    bad_version.version = 5;
    bad_version.site = framing_site();
    header.place_block(0, bad_version);
    fixture::header_block_desc too_many;
    too_many.met_count = 300;
    too_many.site = framing_site();
    // The second faulty block sits at 1000, so one header file serves all the cases, and the
    // record's offset picks the failure.
    header.place_block(1000, too_many);

    struct failure_case {
        const char* what;
        std::int32_t offset;
        std::string out;
        std::string err;  // empty: checked below for a failed seek
    };
    // The second number in the message is the reason: -10 for the version, -3 for too many met
    // instruments and -1 for reading past the end. The last is -1 because no block has been held
    // yet. The met case also prints its own text between two bells.
    const failure_case cases[] = {
        {"version outside the range", 0, "\a", "Header Read Error, pressing on...\n  0 -10  -1\n"},
        {"too many met instruments", 1000, "\aToo many met inst, modify arrays in met routine  \a",
         "Header Read Error, pressing on...\n  0 -3  -1\n"},
        {"past the end of the file", 90000, "\a", "Header Read Error, pressing on...\n  0 -1  -1\n"},
        {"seek before the start", -8, "\a", ""},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The report is made once per run, so each case needs a fresh reader to produce its own.
        reader_ = qlm_reader{};
        fixture::data_file data;
        data.add_record(moments_record(t0, c.offset));
        const std::string path = write_pair(header, data.bytes);
        stdin_from_text input(dir_, "z");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::int16_t opened = open_qlm_file(reader_, path, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        // A block that cannot be read does not make the open fail.
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(out, c.out);
        if (!c.err.empty()) {
            EXPECT_EQ(err, c.err);
        } else {
            // The seek's own result is not 0; the offset asked for follows.
            const std::string lead = "Header Read Error, pressing on...\n  ";
            // rfind with position 0 can only match at the start, so this checks that the message
            // begins with the lead.
            ASSERT_EQ(err.rfind(lead, 0), 0u) << err;
            int seek_result = 0;
            long asked = 0;
            long cached = 0;
            ASSERT_EQ(std::sscanf(err.c_str() + lead.size(), "%d %ld  %ld", &seek_result, &asked, &cached), 3) << err;
            // Only a value other than 0 is asked for, because the exact result of a failed seek is
            // left to the platform.
            EXPECT_NE(seek_result, 0);
            EXPECT_EQ(asked, -8);
            EXPECT_EQ(cached, -1);
        }
        EXPECT_EQ(reader_.cached_header_offset, -1);
        // The single character supplied has been taken by the wait, so nothing is left.
        EXPECT_EQ(std::getchar(), EOF);
    }
}

}  // namespace
