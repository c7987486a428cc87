// The parser of the text files on small texts laid out as the converter
// writes them: what each line gives, the liberties old files take, and what
// a damaged line costs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "legacy/text_parser.h"

namespace {

using kelvane::text_kind;
using kelvane::text_record;

// Gathers what the parser reports through its handlers, so that a test can compare records,
// problems, header and summary after the run. Each test builds a text from a header line and
// records, sound or damaged, and passes it to parse(). Problems are kept as the line number and
// cause in one string, so a comparison checks the place as well as the words. The first three
// tests look at the fields and line numbers read from good or unusual text, the last at how far
// damage spreads.
struct parsed {
    std::vector<text_record> records;
    std::vector<std::string> problems;
    kelvane::text_file_header header;
    kelvane::text_parse_summary summary;
};

parsed parse(const std::string& text, text_kind kind) {
    parsed out;
    // The handlers write into out by reference, so they must be set before the parser runs and
    // serve only while this function does.
    kelvane::text_parse_handlers handlers;
    handlers.header = [&out](const kelvane::text_file_header& h) { out.header = h; };
    handlers.record = [&out](const text_record& r) { out.records.push_back(r); };
    handlers.problem = [&out](const kelvane::text_problem& p) {
        out.problems.push_back(std::to_string(p.line) + ": " + p.cause);
    };
    // If no header line is found, out.header keeps its initial state.
    out.summary = kelvane::parse_text(text, kind, handlers);
    return out;
}

const std::string header = " kestrel ridge test site          41  -104  1580 91500\r\n";

// A wind record as the converter writes it, its beam index written back or not.
std::string wind_record(const std::string& index, int minute, int nhts = 2) {
    // Numbers below 10 get an extra blank to keep the columns in place; index is put in as given,
    // so callers pad it to three characters.
    std::string text = index + " 66   0  3  45  0 " + (minute < 10 ? " " : "") + std::to_string(minute) + "  0\r\n" +
                       "40  400 103  55 " + (nhts < 10 ? "  " : " ") + std::to_string(nhts) + " 100 30   64\r\n";
    for (int g = 0; g < nhts; ++g) text += "   1.266  21.570  81.282   0.768  41.650 0\r\n";
    return text;
}

TEST(TextParser, ReadsTheHeaderLineAndEveryFieldOfAWindRecord) {
    const parsed p = parse(header + wind_record("12 ", 5, 3), text_kind::wind);
    EXPECT_EQ(p.problems, std::vector<std::string>{});
    EXPECT_EQ(p.header.site_name, "kestrel ridge test site");
    EXPECT_EQ(p.header.site_value_a, 41);
    EXPECT_EQ(p.header.site_value_b, -104);
    EXPECT_EQ(p.header.site_value_c, 1580);
    EXPECT_EQ(p.header.radar_frequency, 91500);
    ASSERT_EQ(p.records.size(), 1u);
    const kelvane::text_block& b = p.records[0].block1;
    EXPECT_EQ(b.beam_field, 12);
    EXPECT_EQ(std::vector<int>({b.elevation, b.azimuth, b.year, b.day_of_year, b.hour, b.minute, b.second}),
              std::vector<int>({66, 0, 3, 45, 0, 5, 0}));
    EXPECT_EQ(std::vector<int>({b.pulse_period_us, b.mode_parameter, b.first_height_m, b.height_spacing_m, b.nhts,
                                b.coherent_integrations, b.mode_count, b.pts}),
              std::vector<int>({40, 400, 103, 55, 3, 100, 30, 64}));
    // All heights are printed alike, so this shows that each one was read, not their order.
    EXPECT_EQ(b.velocity, std::vector<double>(3, 1.266));
    EXPECT_EQ(b.snr, std::vector<double>(3, 21.57));
    EXPECT_EQ(b.power_db, std::vector<double>(3, 81.282));
    EXPECT_EQ(b.width, std::vector<double>(3, 0.768));
    EXPECT_EQ(b.column5, std::vector<double>(3, 41.65));
    EXPECT_EQ(p.records[0].first_line, 2);
    // Offsets count bytes from the start of the text: the record starts right after the header
    // line and ends one past its own last line break.
    EXPECT_EQ(p.records[0].offset, header.size());
    EXPECT_EQ(p.records[0].end, header.size() + wind_record("12 ", 5, 3).size());
}

TEST(TextParser, TakesTheLibertiesOfOldFiles) {
    // LF line ends, blank lines between records, a blank beam index, tabs,
    // a long site name with blanks, the Windows runtime's non-finite forms.
    std::string text = " a site with a name longer than thirty characters  1 2 3 44900\n" + wind_record("   ", 1) +
                       "\n   \n" + wind_record("7  ", 2);
    // Taking out each carriage return leaves plain LF line ends for the header and the first two
    // records.
    std::string lf;
    for (const char c : text)
        if (c != '\r') lf += c;
    // This record is written without fixed columns, so it reads rightly only if fields are split
    // at blanks and tabs.
    lf += "0\t66 0 3 45 0 3 0\n40 400 103 55 2 100 30 64\n 1.#INF00 -1.#IND00 nan -nan -1.#INF00 0\n"
          "   inf  -inf   1.#QNAN0  0.5   -0.5 0";  // no line end at the end
    const parsed p = parse(lf, text_kind::wind);
    EXPECT_EQ(p.problems, std::vector<std::string>{});
    // The name is longer than its usual column and holds blanks, so the four numbers cannot be
    // found by position from the left.
    EXPECT_EQ(p.header.site_name, "a site with a name longer than thirty characters");
    EXPECT_EQ(p.header.radar_frequency, 44900);
    ASSERT_EQ(p.records.size(), 3u);
    // A blank index gives -1, which keeps it apart from a written 0.
    EXPECT_EQ(p.records[0].block1.beam_field, -1);
    EXPECT_EQ(p.records[1].block1.beam_field, 7);
    const kelvane::text_block& b = p.records[2].block1;
    // Fatal before the indexing below; the second height also proves that a last line without a
    // line end is read.
    ASSERT_EQ(b.velocity.size(), 2u);
    // The fields of the first height line in order: infinity, three forms of NaN, then minus
    // infinity.
    EXPECT_EQ(b.velocity[0], INFINITY);
    EXPECT_TRUE(std::isnan(b.snr[0]));
    EXPECT_TRUE(std::isnan(b.power_db[0]) && std::isnan(b.width[0]));
    EXPECT_EQ(b.column5[0], -INFINITY);
    EXPECT_EQ(b.velocity[1], INFINITY);
    EXPECT_EQ(b.snr[1], -INFINITY);
    EXPECT_TRUE(std::isnan(b.power_db[1]));
    EXPECT_EQ(b.column5[1], -0.5);
}

TEST(TextParser, ReadsBothBlocksOfARassRecord) {
    const std::string block1 = "10 90   0  3  45  0  5  0\r\n10  700 112 105   2  20 10 2048\r\n"
                               "   0.082  15.810  96.163   0.410  47.240 0\r\n"
                               "   0.083  14.480  94.663   0.532  47.070 0\r\n";
    const std::string block2 = "11 90   0  3  45  0  5  0\r\n10  700 112 105   2  20 10 2048\r\n"
                               " 325.521  21.180 101.533   1.556  -9.500 0\r\n"
                               " 324.000  20.000 100.000   1.500 -10.000 0\r\n";
    const parsed p = parse(header + block1 + block2 + block1, text_kind::rass);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].block1.beam_field, 10);
    EXPECT_EQ(p.records[0].block2.beam_field, 11);
    EXPECT_EQ(p.records[0].block2.velocity, (std::vector<double>{325.521, 324.0}));
    EXPECT_EQ(p.records[0].block2.column5, (std::vector<double>{-9.5, -10.0}));
    // The last record has no block 2: cut short at the end of the file.
    EXPECT_EQ(p.problems, std::vector<std::string>{"13: the file ends inside the record from line 10, which is skipped"});
    EXPECT_EQ(p.summary.skipped, 1);
    // A block 1 followed by another record's block 1 is not a record.
    const parsed q = parse(header + block1 + block1 + block2, text_kind::rass);
    ASSERT_EQ(q.records.size(), 1u);
    // Shows that the second block 1 was used; both have the same text, so the values could not
    // tell.
    EXPECT_EQ(q.records[0].first_line, 6);
    ASSERT_EQ(q.problems.size(), 1u);
    EXPECT_EQ(q.problems[0], "6: block 2 of the RASS record (a first line with beam 11 and the same time) is missing; "
                             "the record from line 2 is skipped");
}

TEST(TextParser, ADamagedLineCostsItsRecordAndNoMore) {
    // One damaged text with the exact problems and the number of records that must survive it.
    struct damage {
        std::string name;
        std::string text;
        std::vector<std::string> problems;
        std::size_t records;
    };
    // Put behind the damage in the first four cases, where it must still be read.
    const std::string good = wind_record("0  ", 1);
    const std::vector<damage> cases = {
        {"too few fields in a height line",
         header + "0   66   0  3  45  0  0  0\r\n40  400 103  55   2 100 30   64\r\n" +
             "   1.266  21.570  81.282   0.768  41.650 0\r\n   1.266  21.570 0\r\n" + good,
         {"5: height line 2 of 2: a height line has 6 fields, this line has 3; the record from line 2 is skipped"}, 1},
        {"a first line with a field that is no number", header + "0  66   0  3  45  0  x  0\r\n" + good,
         {"2: not the first line of a record; lines up to the next record are skipped"}, 1},
        {"a mode line with too many fields",
         header + "0  66   0  3  45  0  0  0\r\n40  400 103  55   2 100 30   64 9\r\n" + good,
         {"2: not the first line of a record; lines up to the next record are skipped"}, 1},
        {"a huge number of heights", header + "0  66   0  3  45  0  0  0\r\n40  400 103  55 40000 100 30   64\r\n" + good,
         {"3: the mode line gives 40000 heights (0 to 32767 can be read); the record from line 2 is skipped"}, 1},
        {"no header line", good + good, {"1: the file has no file header line (site name, site values and radar frequency)"}, 2},
        {"a header line only, no line end", header.substr(0, header.size() - 2),
         {"1: the file holds a file header line and no record"}, 0},
        {"an empty file", "", {"0: the file is empty"}, 0},
        {"nothing but garbage", "\x01\x02\xff garbage\r\n\r\n12 13\r\n", {"1: not a file header line (site name, site values and radar frequency)"}, 0},
    };
    for (const damage& c : cases) {
        const parsed p = parse(c.text, text_kind::wind);
        // The whole list is compared, so a follow-on problem caused by the same damage would fail
        // the case.
        EXPECT_EQ(p.problems, c.problems) << c.name;
        EXPECT_EQ(p.records.size(), c.records) << c.name;
        // The summary must agree with the number of times the record handler was called.
        EXPECT_EQ(p.summary.records, static_cast<std::int64_t>(c.records)) << c.name;
    }
}

}  // namespace
