// A text file as an input: its records as record values, the time and the
// linear values they are given, modes numbered as they first appear in a
// day, repeats dropped within a file, and a large file read in parts with
// the same outcome as in one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "legacy/text_input.h"
#include "legacy/text_record_value.h"

namespace {

using kelvane::text_kind;

// Writes small text files, walks them as inputs and checks the record values and the closing
// summary that come back. The header line and the record builder supply the text, the fixture
// stores it in a scratch folder, and walk() gathers a copy of each record handed to its callback.
// Mode numbering is passed in by the caller, so a test decides whether two files share it or start
// afresh. The test of reading in parts takes the one-part outcome as its reference.
const std::string header = " test site #1                     12   -34   560 44900\r\n";

// A wind record of a mode (pulse period in µs, mode parameter, heights) at
// a time of a day; its velocities count from first_velocity.
std::string wind_record(int year2, int day, int minute, int second, int pulse_us, int mode_parameter, int nhts,
                        double first_velocity = 1.0) {
    // One buffer serves each line in turn; snprintf cuts at its size instead of writing past it.
    char line[128];
    std::string text;
    // Beam 3, angles 75 and 90 and hour 12 are fixed in the format, which is why the times
    // expected below lie in the hour after noon.
    std::snprintf(line, sizeof line, "3   75  90 %2d %3d 12 %2d %2d\r\n", year2, day, minute, second);
    text += line;
    std::snprintf(line, sizeof line, "%2d %4d 109  58 %3d  40 30   16\r\n", pulse_us, mode_parameter, nhts);
    text += line;
    // Each height adds 1 to four of the columns, so a test can tell heights apart and notice a
    // shift. With nhts 0 the record ends after its mode line.
    for (int g = 0; g < nhts; ++g) {
        // Three decimals are printed, so a first_velocity of 1.001 still differs from 1.0 in the
        // text, while a smaller step could vanish.
        std::snprintf(line, sizeof line, "%8.3f %7.3f %7.3f %7.3f %7.3f 0\r\n", first_velocity + g, -5.0 + g,
                      37.041 + g, 1.043, 30.0 + g);
        text += line;
    }
    return text;
}

// Records are kept as owned_record so that their values can be read after the walk has ended.
struct walked {
    std::vector<kelvane::owned_record> records;
    kelvane::text_input_end end;
};

// modes is taken by reference: what one walk adds is there for the next walk given the same
// object.
walked walk(const std::string& path, text_kind kind, kelvane::text_mode_numbering& modes, std::size_t parts = 0) {
    walked out;
    // The callback copies each record and ignores its second argument; the returned end value
    // holds the counts and problems.
    out.end = kelvane::walk_text_input(
        path, kind, modes,
        [&out](const kelvane::record_value& r, std::int64_t) { out.records.push_back(kelvane::own_record(r)); }, parts);
    return out;
}

class TextInput : public ::testing::Test {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
    // function returning a string.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(fixture::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end())));
        return path;
    }
    // Removes the folder with all that the test wrote, also when the test has failed.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir = fixture::make_scratch_dir("legacy-input");
};

TEST_F(TextInput, RecordValuesCarryTheTextsTimeBeamModeAndLinearValues) {
    kelvane::text_mode_numbering modes;
    const walked w = walk(write("tes03045.raw", header + wind_record(3, 45, 7, 30, 40, 400, 3)), text_kind::wind, modes);
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.end.problems, std::vector<std::string>{});
    const kelvane::record_value& r = w.records[0].fields;
    EXPECT_EQ(r.time_stamp, 1045224450);  // 2003-02-14 12:07:30 UTC
    // The year counts from 1900, so the text's 3 becomes 2003 and then 103, while the month counts
    // from 1. Day 45 is 14 February, after the 31 days of January.
    EXPECT_EQ(std::vector<int>({r.year, r.month, r.day_of_month, r.hour, r.minute, r.second}),
              std::vector<int>({103, 2, 14, 12, 7, 30}));
    EXPECT_EQ(r.beam, 3);
    EXPECT_EQ(r.elevation, 75);
    EXPECT_EQ(r.elevation_deg, 75.0);
    EXPECT_EQ(r.azimuth, 90);
    // The text gives 40 µs, the record value holds 40000 ns.
    EXPECT_EQ(r.pulse_period_ns, 40000);
    EXPECT_EQ(r.nhts, 3);
    EXPECT_EQ(r.pts, 16);
    EXPECT_TRUE(r.from_text);
    EXPECT_EQ(r.kind, kelvane::record_kind::wind);
    EXPECT_FALSE(r.decoded.second_set_present);
    // NaN stands for a scale that the text does not give, so a calculation that used it by mistake
    // would yield NaN.
    EXPECT_TRUE(std::isnan(r.decoded.velocity_scale));
    EXPECT_EQ(r.site->site_name, "test site #1");
    EXPECT_EQ(r.site->site_value_b, -34);
    EXPECT_EQ(r.site->radar_frequency, 44900);
    EXPECT_EQ(w.records[0].velocity, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // These stay as printed; only noise and power are turned into linear values below.
    EXPECT_EQ(w.records[0].snr, (std::vector<float>{-5.0f, -4.0f, -3.0f}));
    // The text's 30.0 becomes 10^(30.0 / 10) = 1000.
    EXPECT_EQ(w.records[0].noise[0], static_cast<float>(std::pow(10.0, 3.0)));
    // The second height prints 37.041 + 1 = 38.041, and 10^(38.041 / 10) is about 6369.
    EXPECT_EQ(w.records[0].power[1], static_cast<float>(std::pow(10.0, 3.8041)));
}

TEST_F(TextInput, TwoDigitYearsSeventyToNinetyNineAreOfTheLastCentury) {
    // Both sides of the limit are tried: 70 is the first year put in the 1900s and 69 the last put
    // in the 2000s.
    const std::vector<std::pair<int, int>> years = {{70, 1970}, {99, 1999}, {0, 2000}, {3, 2003}, {69, 2069}};
    for (const auto& [two, full] : years) EXPECT_EQ(kelvane::full_year_of(two), full) << two;
    kelvane::text_mode_numbering modes;
    // The three records go from 1999 to 2000 and back to 1970, and are expected in file order, not
    // sorted by time.
    const walked w = walk(write("a.raw", header + wind_record(99, 365, 59, 59, 40, 400, 1) +
                                             wind_record(0, 1, 0, 0, 40, 400, 1) + wind_record(70, 1, 0, 0, 40, 400, 1)),
                          text_kind::wind, modes);
    ASSERT_EQ(w.records.size(), 3u);
    // 946684800 is the start of 2000 in UTC; going back 11 hours and one second gives 12:59:59 on
    // the day before.
    EXPECT_EQ(w.records[0].fields.time_stamp, 946684800 - 11 * 3600 - 1);  // 1999-12-31 12:59:59
    EXPECT_EQ(w.records[1].fields.time_stamp, 946684800 + 12 * 3600);  // 2000-01-01 12:00:00
    EXPECT_EQ(w.records[2].fields.time_stamp, 12 * 3600);  // 1970-01-01 12:00:00
}

TEST_F(TextInput, ModesAreNumberedAsTheyFirstAppearInEachDay) {
    // Shared by both walks on purpose: with a new object the second file would number its modes 0
    // and 1 instead of 2 and 3.
    kelvane::text_mode_numbering modes;
    // Day 45: modes (60, 700), (40, 400) and (40, 400) with other heights; day 46 starts afresh.
    const walked first = walk(write("tes03045.raw", header + wind_record(3, 45, 0, 0, 60, 700, 2) +
                                                        wind_record(3, 45, 1, 0, 40, 400, 2) +
                                                        wind_record(3, 45, 2, 0, 60, 700, 2) +
                                                        wind_record(3, 45, 3, 0, 40, 400, 3) +
                                                        wind_record(3, 46, 0, 0, 40, 400, 2)),
                              text_kind::wind, modes);
    // A second file of the same day goes on with the same numbering.
    const walked second = walk(write("copy/tes03045.raw", header + wind_record(3, 45, 4, 0, 40, 400, 3) +
                                                             wind_record(3, 45, 5, 0, 20, 400, 3)),
                               text_kind::wind, modes);
    std::vector<int> numbers;
    for (const walked* w : {&first, &second})
        for (const kelvane::owned_record& r : w->records) numbers.push_back(r.fields.mode_index);
    // The first file gives 0, 1, 0 again, 2 for the changed height count, then 0 on day 46. The
    // second file is of day 45 again: its 3-height mode is still 2, and the new pulse period gets
    // 3.
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 0, 2, 0, 2, 3}));
}

TEST_F(TextInput, ARecordWhoseWholeTextRepeatsAnEarlierOneOfTheFileIsDropped) {
    const std::string a = wind_record(3, 45, 0, 0, 40, 400, 2);
    const std::string b = wind_record(3, 45, 1, 0, 40, 400, 2);
    // b again with one digit changed is no repeat.
    const std::string b2 = wind_record(3, 45, 1, 0, 40, 400, 2, 1.001);
    kelvane::text_mode_numbering modes;
    // Of a, b, a, b, b2, a the third, fourth and sixth are dropped. b2 has the time and mode of b,
    // so a comparison of those alone would lose it.
    const walked w = walk(write("tes03045.raw", header + a + b + a + b + b2 + a), text_kind::wind, modes);
    // The count of records includes the repeats: 6 read, less 3 duplicates, leaves the 3
    // delivered.
    EXPECT_EQ(w.end.records, 6);
    EXPECT_EQ(w.end.duplicates, 3);
    ASSERT_EQ(w.records.size(), 3u);
    EXPECT_EQ(w.records[2].velocity[0], 1.001f);
    // Each file is its own: the same records in another file are kept.
    const walked other = walk(write("tes03045b.raw", header + a + b), text_kind::wind, modes);
    EXPECT_EQ(other.end.duplicates, 0);
    EXPECT_EQ(other.records.size(), 2u);
}

TEST_F(TextInput, AFileReadInPartsGivesWhatItGivesInOne) {
    std::string text = header;
    // Minute and second come from k, giving 300 different times from 12:00:00 to 12:04:59. The
    // remainders by 3 and 4 mix twelve modes, so numbering depends on the order in which records
    // arrive.
    for (int k = 0; k < 300; ++k) {
        std::string record = wind_record(3, 45, k / 60, k % 60, k % 3 == 0 ? 60 : 40, 400 + 100 * (k % 3), 2 + k % 4,
                                         0.5 * k);
        // Damage of every kind, some of it where parts begin.
        if (k % 37 == 5) record = record.substr(0, record.size() / 2);
        // The record itself stays whole; the garbage stands between it and the next one.
        if (k % 41 == 7) record += "garbage line\r\n";
        // Leaves the first line alone, without the mode line and heights that must follow.
        if (k % 43 == 11) record = record.substr(0, record.find('\n') + 1);
        // The insertion at k = 13 is itself new, since its velocities start at 1.0 and those of
        // record 0 at 0.0. The one at k = 60 is the first true repeat.
        if (k % 47 == 13) text += wind_record(3, 45, 0, 0, 60, 400, 2);  // a repeat
        text += record;
    }
    const std::string path = write("tes03045.raw", text);
    kelvane::text_mode_numbering one_modes;
    const walked one = walk(path, text_kind::wind, one_modes, 1);
    // These three guards make sure the text really holds many good records, many problems and some
    // repeats; otherwise equal outcomes would show little.
    ASSERT_GT(one.records.size(), 250u);
    ASSERT_GT(one.end.problems.size(), 10u);
    ASSERT_GT(one.end.duplicates, 0);
    // With 40 parts a part holds seven or eight records on average, so many borders fall near
    // damage, and a repeat can lie in another part than its first copy.
    for (const std::size_t parts : {2u, 3u, 7u, 40u}) {
        // New for each round, so the numbers come from this walk's own order and not from the
        // reference walk.
        kelvane::text_mode_numbering modes;
        const walked many = walk(path, text_kind::wind, modes, parts);
        EXPECT_EQ(many.end.problems, one.end.problems) << parts;
        EXPECT_EQ(many.end.records, one.end.records) << parts;
        EXPECT_EQ(many.end.skipped, one.end.skipped) << parts;
        EXPECT_EQ(many.end.duplicates, one.end.duplicates) << parts;
        // Fatal, because the loop below indexes both lists with the same k.
        ASSERT_EQ(many.records.size(), one.records.size()) << parts;
        for (std::size_t k = 0; k < one.records.size(); ++k) {
            EXPECT_EQ(many.records[k].fields.time_stamp, one.records[k].fields.time_stamp) << parts << " " << k;
            EXPECT_EQ(many.records[k].fields.mode_index, one.records[k].fields.mode_index) << parts << " " << k;
            EXPECT_EQ(many.records[k].velocity, one.records[k].velocity) << parts << " " << k;
        }
    }
}

TEST_F(TextInput, AFileThatCannotBeReadIsOneProblem) {
    kelvane::text_mode_numbering modes;
    const walked missing = walk(dir + "/none.raw", text_kind::wind, modes);
    ASSERT_EQ(missing.end.problems.size(), 1u);
    // rfind with position 0 tests for a prefix; the words after it are left open.
    EXPECT_EQ(missing.end.problems[0].rfind(dir + "/none.raw: cannot be opened", 0), 0u) << missing.end.problems[0];
    std::filesystem::create_directories(dir + "/folder.rat");
    // The ending .rat does not help: a folder is refused for what it is, with one problem and no
    // record.
    const walked folder = walk(dir + "/folder.rat", text_kind::rass, modes);
    ASSERT_EQ(folder.end.problems.size(), 1u);
    EXPECT_EQ(folder.end.problems[0], dir + "/folder.rat: is a folder, not a regular file; it is not read");
    EXPECT_TRUE(folder.records.empty());
#ifndef _WIN32
    // A FIFO is never opened: the open would wait for a writer.
    ASSERT_EQ(mkfifo((dir + "/fifo.raw").c_str(), 0600), 0);
    const walked fifo = walk(dir + "/fifo.raw", text_kind::wind, modes);
    ASSERT_EQ(fifo.end.problems.size(), 1u);
    EXPECT_EQ(fifo.end.problems[0], dir + "/fifo.raw: is a FIFO, not a regular file; it is not read");
#endif
    // The ending counts in either case and needs its dot: ".raw" alone is a wind file, "raw" and
    // "a.rawx" are neither kind.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, std::optional<text_kind>>>{
             {"a.raw", text_kind::wind}, {"B.RAT", text_kind::rass}, {"x/c.Raw", text_kind::wind},
             {"d03045a.mom", std::nullopt}, {"raw", std::nullopt}, {"a.rawx", std::nullopt}, {".raw", text_kind::wind}})
        EXPECT_EQ(kelvane::text_kind_of(name), kind) << name;
}

}  // namespace
