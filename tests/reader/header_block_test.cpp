// Reading one header block from the header file, the corrections every block
// gets, and the header file that open_qlm_file pairs with a data file.
#include "reader/internal/header_block.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <cstdint>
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

// The single mode has 64 points, the number the window corrections fall back on when window 1 is
// empty. The name goes into the encoded block, and reading it back tells a test which block was
// loaded.
fixture::site_desc one_mode_site(const std::string& name = "boulder") {
    fixture::site_desc site = reader_test::vertical_site({reader_test::standard_mode(4, 64)});
    site.site_name = name;
    return site;
}

// Each test gets its own scratch directory and reader_. Tests that loop over cases share one
// instance and assign a new qlm_reader per case, or state from the previous case could satisfy a
// check.
class HeaderBlock : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture::make_scratch_dir("readertests-header");
        ASSERT_FALSE(dir_.empty());
    }

    // Opens the bytes as the header file, stands at the offset and reads.
    std::int16_t read_block(const std::vector<std::uint8_t>& bytes, std::int64_t offset = 0) {
        // The name is the same on each call, so a second call in a test overwrites the first file.
        // Tests that call this more than once replace reader_ in between.
        const std::string path = dir_ + "/h03123a.mom";
        EXPECT_TRUE(fixture::write_file(path, bytes));
        EXPECT_TRUE(reader_.header_file.open(path));
        EXPECT_TRUE(reader_.header_file.seek_set(offset));
        return read_qlm_header_block(reader_);
    }

    std::int16_t radar_field(std::size_t offset) const { return radar_i16(reader_.site_config, offset); }

    std::string dir_;
    qlm_reader reader_;
};

// Takes both sides of each bound, 99 and 100, 999 and 1000, plus 102 and 103, between which the
// layout changes. -103 must be refused and still be held with its sign.
TEST_F(HeaderBlock, VersionRangeIsOneHundredToNineHundredNinetyNine) {
    struct version_case {
        std::int16_t version;
        std::int16_t result;
    };
    const version_case cases[] = {{99, header_bad_version}, {100, header_read_ok}, {102, header_read_ok},
                                  {103, header_read_ok},    {999, header_read_ok}, {1000, header_bad_version},
                                  {-103, header_bad_version}};
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.version);
        reader_ = qlm_reader{};
        // A known byte in every place lets the refused versions prove that the block was left
        // alone.
        reader_.site_config.fill(0xEE);
        fixture::header_block_desc block;
        block.version = c.version;
        block.site = one_mode_site();
        EXPECT_EQ(read_block(fixture::encode_header_block(block)), c.result);
        EXPECT_EQ(reader_.header_version, c.version);
        if (c.result == header_read_ok) {
            EXPECT_EQ(site_name_held(reader_), "boulder");
        } else {
            // Nothing past the version word is read.
            EXPECT_TRUE(std::all_of(reader_.site_config.begin(), reader_.site_config.end(),
                                    [](std::uint8_t b) { return b == 0xEE; }));
        }
    }
}

// The block starts at byte 4 in version 102, against byte 16 in version 103. The file holds no
// count, so the reader has to set met_count to 0 itself, or the 17 left in it would pass for this
// block's count.
TEST_F(HeaderBlock, OldVersionsHaveNoMetCountAndTheBlockAtFourBytes) {
    fixture::header_block_desc block;
    block.version = 102;
    block.site = one_mode_site("fourbytes");
    block.site.site_value_a = 321;
    reader_.met_count = 17;  // left over from an earlier block
    EXPECT_EQ(read_block(fixture::encode_header_block(block)), header_read_ok);
    EXPECT_EQ(reader_.met_count, 0);
    EXPECT_EQ(site_name_held(reader_), "fourbytes");
    EXPECT_EQ(site_i16(reader_.site_config, site_offset::site_value_a), 321);
}

// The first block stays in the same file, so a read from the wrong place would bring back its
// name. The -8 shows that instrument words keep their sign.
TEST_F(HeaderBlock, BlockAtAnOffsetInsideTheFile) {
    fixture::header_file file;
    fixture::header_block_desc first;
    first.site = one_mode_site("first");
    fixture::header_block_desc second;
    second.version = 105;
    second.met_count = 3;
    second.met_instruments = {7, -8, 9};
    second.site = one_mode_site("second");
    file.add_block(first);
    file.place_block(1000, second);
    EXPECT_EQ(read_block(file.bytes, 1000), header_read_ok);
    EXPECT_EQ(site_name_held(reader_), "second");
    EXPECT_EQ(reader_.header_version, 105);
    EXPECT_EQ(reader_.met_count, 3);
    EXPECT_EQ(reader_.met_instruments[0], 7);
    EXPECT_EQ(reader_.met_instruments[1], -8);
    EXPECT_EQ(reader_.met_instruments[2], 9);
}

// Both layouts end the block with this word. The result is header_block_short although every byte
// of the block arrived, so that result alone does not tell whether the block or the word was cut.
TEST_F(HeaderBlock, TheWordAfterTheBlockMustBePresent) {
    for (const std::int16_t version : {std::int16_t{102}, std::int16_t{103}}) {
        SCOPED_TRACE(version);
        fixture::header_block_desc block;
        block.version = version;
        block.site = one_mode_site("cut");
        std::vector<std::uint8_t> bytes = fixture::encode_header_block(block);
        bytes.resize(bytes.size() - 1);  // one byte short of the 4-byte word
        reader_ = qlm_reader{};
        EXPECT_EQ(read_block(bytes), header_block_short);
        // The block itself was read in full.
        EXPECT_EQ(site_name_held(reader_), "cut");
    }
}

// There are two ways to have no version: standing 100 bytes past the end, and a file with half of
// the two-byte word. 0x67 is 103, so a reader content with the single byte would see a valid
// version.
TEST_F(HeaderBlock, NoVersionWordAtOrPastTheEnd) {
    fixture::header_block_desc block;
    block.site = one_mode_site();
    const std::vector<std::uint8_t> bytes = fixture::encode_header_block(block);
    EXPECT_EQ(read_block(bytes, static_cast<std::int64_t>(bytes.size()) + 100), header_no_version);
    reader_ = qlm_reader{};
    EXPECT_EQ(read_block({0x67}), header_no_version);  // one byte of a version word
}

// A short read is not undone: the bytes that arrived overlay the old block, the remainder stays,
// and the corrections run on the mixture. After header_block_short the reader can therefore hold
// parts of two blocks.
TEST_F(HeaderBlock, FileEndingInsideTheBlockKeepsTheRestAndCorrects) {
    fixture::header_block_desc block;
    block.version = 103;
    block.site = one_mode_site("partial");
    block.site.radar_count = 3;
    block.site.site_value_c = 4242;
    std::vector<std::uint8_t> bytes = fixture::encode_header_block(block);
    bytes.resize(16 + 100);  // 100 of the 560 block bytes

    reader_.site_config.fill(0xFF);  // every i16 of the old contents is -1
    EXPECT_EQ(read_block(bytes), header_block_short);

    const site_config_bytes& held = reader_.site_config;
    const auto encoded = fixture::encode_site_config(block.site);
    // The two bytes of radar_count are left out because the correction rewrites them, here from 3
    // to 1.
    for (std::size_t k = 0; k < 100; ++k) {
        if (k == site_offset::radar_count || k == site_offset::radar_count + 1) continue;
        ASSERT_EQ(held[k], encoded[k]) << "block byte " << k;
    }
    EXPECT_EQ(site_i16(held, site_offset::site_value_c), 4242);
    EXPECT_EQ(site_i16(held, site_offset::radar_count), 1);
    // The old bytes beyond the first 100 stay, and the corrections run over them.
    EXPECT_EQ(held[300], 0xFF);
    EXPECT_EQ(held[559], 0xFF);
    // The old window 2 has -1 points, which counts as no second window, so it becomes start 1,
    // points 1. Window 1 is empty by the same -1, so it starts at 1 and takes the points of mode
    // 0, which are -1 as well. A negative nrx becomes 1.
    EXPECT_EQ(radar_field(radar_offset::window2_points), 1);
    EXPECT_EQ(radar_field(radar_offset::window2_start), 1);
    EXPECT_EQ(radar_field(radar_offset::window1_start), 1);
    EXPECT_EQ(radar_field(radar_offset::window1_points), -1);  // pts of the old mode 0
    EXPECT_EQ(radar_field(radar_offset::nrx), 1);
}

// 210 is the largest count accepted; the next test has 211 refused. The last entry, 1000 + 209 =
// 1209, shows that the list is read to its end, and the empty capture that the limit itself causes
// no message.
TEST_F(HeaderBlock, MetCountOfTwoHundredTenIsReadInFull) {
    fixture::header_block_desc block;
    block.met_count = 210;
    for (int k = 0; k < 210; ++k) block.met_instruments.push_back(static_cast<std::int16_t>(1000 + k));
    block.site = one_mode_site();
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_block(fixture::encode_header_block(block)), header_read_ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(reader_.met_count, 210);
    EXPECT_EQ(reader_.met_instruments[0], 1000);
    EXPECT_EQ(reader_.met_instruments[209], 1209);
}

// The count is judged before the list is read, so the -77 survives, while met_count keeps the
// announced 211. After header_bad_met_count it is not the number of entries held and cannot serve
// as a loop bound over met_instruments.
TEST_F(HeaderBlock, TooManyMetInstrumentsPrintsAndFailsWithoutReadingTheList) {
    fixture::header_block_desc block;
    block.met_count = 211;
    for (int k = 0; k < 211; ++k) block.met_instruments.push_back(5);
    block.site = one_mode_site("toomany");
    reader_.met_instruments.fill(-77);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_block(fixture::encode_header_block(block)), header_bad_met_count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\aToo many met inst, modify arrays in met routine  ");
    EXPECT_EQ(reader_.met_count, 211);
    EXPECT_EQ(reader_.met_instruments[0], -77);
    EXPECT_EQ(site_name_held(reader_), "toomany");  // the block is complete
}

// The file announces five instruments and holds three. The message and met_count both give the
// announced five, not the three that were there.
TEST_F(HeaderBlock, ShortMetListPrintsTheAnnouncedCount) {
    fixture::header_block_desc block;
    block.met_count = 5;
    block.met_instruments = {1, 2, 3};
    block.site = one_mode_site();
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_block(fixture::encode_header_block(block)), header_bad_met_count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " cannot read all 5 inst\n");
    EXPECT_EQ(reader_.met_count, 5);
}

// Unlike the other two count failures, this one reports on standard error, so both streams are
// captured. Only the number is looked for in the message.
TEST_F(HeaderBlock, NegativeMetCountFailsOnStandardErrorWithoutTouchingTheList) {
    fixture::header_block_desc block;
    block.met_count = -2;
    block.met_instruments = {1, 2};
    block.site = one_mode_site();
    reader_.met_instruments.fill(-77);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_block(fixture::encode_header_block(block)), header_bad_met_count);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("-2"), std::string::npos) << err;
    EXPECT_TRUE(std::all_of(reader_.met_instruments.begin(), reader_.met_instruments.end(),
                            [](std::int16_t v) { return v == -77; }));
}

// Window 2 counts only with more than one point; otherwise it becomes 1, 1. An empty or negative
// window 1 becomes the whole mode, so start 9 with 0 points turns into 1, 64. A negative nrx
// becomes 1, while 0 stays 0.
TEST_F(HeaderBlock, CorrectionsOfWindowsReceiverCountAndRadarCount) {
    struct correction_case {
        const char* what;
        // The entries are filled by position: six stored values, then five wanted ones.
        // radar_count has no wanted value because it must be 1 afterwards in every case, whether
        // 0, 1 or 3 was stored.
        std::int16_t w1_start, w1_points, w2_start, w2_points, nrx, radar_count;
        std::int16_t want_w1_start, want_w1_points, want_w2_start, want_w2_points, want_nrx;
    };
    // Mode 0 has 64 points.
    const correction_case cases[] = {
        {"no second window", 3, 10, 7, 0, 1, 1, 3, 10, 1, 1, 1},
        {"second window of one point", 3, 10, 7, 1, 1, 1, 3, 10, 1, 1, 1},
        {"negative second window", 3, 10, 7, -5, 1, 1, 3, 10, 1, 1, 1},
        {"two windows, first empty", 9, 0, 5, 40, 1, 1, 1, 64, 5, 40, 1},
        {"two windows, first negative", 9, -3, 5, 40, 1, 1, 1, 64, 5, 40, 1},
        {"two windows as stored", 2, 20, 30, 2, 1, 1, 2, 20, 30, 2, 1},
        {"negative receivers", 3, 10, 5, 40, -2, 1, 3, 10, 5, 40, 1},
        {"no receivers stay none", 3, 10, 5, 40, 0, 1, 3, 10, 5, 40, 0},
        {"two receivers", 3, 10, 5, 40, 2, 3, 3, 10, 5, 40, 2},
        {"no radar count", 3, 10, 5, 40, 1, 0, 3, 10, 5, 40, 1},
    };
    for (const correction_case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_ = qlm_reader{};
        fixture::header_block_desc block;
        block.site = one_mode_site();
        block.site.window1_start = c.w1_start;
        block.site.window1_points = c.w1_points;
        block.site.window2_start = c.w2_start;
        block.site.window2_points = c.w2_points;
        block.site.nrx = c.nrx;
        block.site.radar_count = c.radar_count;
        ASSERT_EQ(read_block(fixture::encode_header_block(block)), header_read_ok);
        EXPECT_EQ(radar_field(radar_offset::window1_start), c.want_w1_start);
        EXPECT_EQ(radar_field(radar_offset::window1_points), c.want_w1_points);
        EXPECT_EQ(radar_field(radar_offset::window2_start), c.want_w2_start);
        EXPECT_EQ(radar_field(radar_offset::window2_points), c.want_w2_points);
        EXPECT_EQ(radar_field(radar_offset::nrx), c.want_nrx);
        EXPECT_EQ(site_i16(reader_.site_config, site_offset::radar_count), 1);
    }
}

// --- The header file beside the data file ---------------------------------

// One record pointing at the block at offset 0 of its header file.
std::vector<std::uint8_t> one_record_data() {
    fixture::data_file data;
    data.add_record(reader_test::blank_moments_record(reader_test::t0, 4));
    return data.bytes;
}

// The site name marks the file: it can be read back only if open_qlm_file found this header and
// loaded its block.
std::vector<std::uint8_t> header_named(const std::string& site_name) {
    return reader_test::header_holding(one_mode_site(site_name)).bytes;
}

std::string with_backslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST_F(HeaderBlock, HeaderFileDiffersInTheFirstLetterOfTheFileName) {
    struct name_case {
        const char* what;
        std::string data_path;    // relative to the scratch directory
        std::string header_path;  // relative to the scratch directory
    };
    // In "v1.2/d03123a" the last dot of the whole path belongs to the directory. Splitting there
    // would cut the file name off with the extension, so the extension has to be looked for in the
    // file name alone.
    const name_case cases[] = {
        {"moments file", "d03123a.mom", "h03123a.mom"},
        {"spectra file", "d03123a.spc", "h03123a.spc"},
        {"no extension", "d03123a", "h03123a"},
        {"dot in the directory only", "v1.2/d03123a", "v1.2/h03123a"},
        {"two dots: the last one starts the extension", "d03.123a.mom", "h03.123a.mom"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_ = qlm_reader{};
        const std::string dir = fixture::make_scratch_dir("readertests-names");
        ASSERT_TRUE(fixture::write_file(dir + "/" + c.data_path, one_record_data()));
        ASSERT_TRUE(fixture::write_file(dir + "/" + c.header_path, header_named("right")));
        EXPECT_EQ(open_qlm_file(reader_, dir + "/" + c.data_path, 0), 1);
        EXPECT_EQ(site_name_held(reader_), "right");
    }
}

// One pair of files is opened under several spellings of its path. On Windows the drive is part of
// the path and has to be kept; elsewhere it has to be dropped.
TEST_F(HeaderBlock, WindowsPathTextWithDriveAndBackslashes) {
    ASSERT_TRUE(fixture::write_file(dir_ + "/d03123a.mom", one_record_data()));
    ASSERT_TRUE(fixture::write_file(dir_ + "/h03123a.mom", header_named("windows")));
#ifdef _WIN32
    // The scratch folder's path has a drive of its own, which must be kept.
    ASSERT_EQ(dir_[1], ':');
    std::string forward = dir_;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    std::string lower_drive = with_backslashes(dir_);
    lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_drive[0])));
    const std::vector<std::string> paths = {with_backslashes(dir_) + "\\d03123a.mom", forward + "/d03123a.mom",
                                            lower_drive + "\\D03123A.MOM"};
#else
    ASSERT_EQ(dir_.front(), '/');
    // With a scratch directory of /tmp/x the second spelling is C:\tmp\x\d03123a.mom, and it must
    // open /tmp/x/d03123a.mom.
    const std::vector<std::string> paths = {with_backslashes(dir_) + "\\d03123a.mom",
                                            "C:" + with_backslashes(dir_) + "\\d03123a.mom", "c:" + dir_ + "/d03123a.mom"};
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        reader_ = qlm_reader{};
        EXPECT_EQ(open_qlm_file(reader_, path, 0), 1);
        EXPECT_EQ(site_name_held(reader_), "windows");
    }
}

TEST_F(HeaderBlock, PathWithoutDirectoryKeepsNone) {
    ASSERT_TRUE(fixture::write_file(dir_ + "/d03123a.spc", one_record_data()));
    ASSERT_TRUE(fixture::write_file(dir_ + "/h03123a.spc", header_named("nodir")));
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before any check is
    // made, and the results wait in locals until then. The bare name works only from inside dir_,
    // and the header name has to be bare as well.
    std::filesystem::current_path(dir_);
    const std::int16_t opened = open_qlm_file(reader_, "d03123a.spc", 0);
    const std::string name = site_name_held(reader_);
    std::filesystem::current_path(before);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(name, "nodir");
}

TEST_F(HeaderBlock, PathsWithoutAFileNameOrTooLongDoNotOpen) {
    // These files exist so that a refusal cannot come from an absent one: .mom could be opened as
    // data, and h.mom is a name that an empty stem could lead to.
    ASSERT_TRUE(fixture::write_file(dir_ + "/.mom", one_record_data()));
    ASSERT_TRUE(fixture::write_file(dir_ + "/h.mom", header_named("x")));
    for (const std::string& path : {dir_ + "/", dir_ + "\\", dir_ + "/.mom", std::string()}) {
        SCOPED_TRACE(path);
        reader_ = qlm_reader{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_qlm_file(reader_, path, 0), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(reader_.data_file.is_open());
        EXPECT_FALSE(reader_.header_file.is_open());
        // A refused path leaves nothing behind: neither file is open and no name is recorded.
        EXPECT_EQ(reader_.open_file_name, "");
    }
}

TEST_F(HeaderBlock, DataFilePathOfAtMostTwoHundredFiftyFiveCharacters) {
    // Names that bring the whole path to 255 and to 256 characters.
    const std::size_t fixed = dir_.size() + std::string("/d.mom").size();
    ASSERT_LT(fixed + 10, 255u);
    for (const std::size_t length : {std::size_t{255}, std::size_t{256}}) {
        SCOPED_TRACE(length);
        reader_ = qlm_reader{};
        const std::string stem(length - fixed, 'x');
        const std::string data_path = dir_ + "/d" + stem + ".mom";
        ASSERT_EQ(data_path.size(), length);
        ASSERT_TRUE(fixture::write_file(data_path, one_record_data()));
        // Only one letter differs, so the header path is as long as the data path. Both files
        // exist at both lengths, which leaves the length as the reason for the refusal at 256.
        ASSERT_TRUE(fixture::write_file(dir_ + "/h" + stem + ".mom", header_named("long")));
        testing::internal::CaptureStderr();
        const std::int16_t opened = open_qlm_file(reader_, data_path, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, length <= 255 ? 1 : 0);
        EXPECT_EQ(reader_.data_file.is_open(), length <= 255);
    }
}

}  // namespace
