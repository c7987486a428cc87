// Every seed of the four fuzz targets, replayed through the target's body
// in the normal test run: the seeds must reach deep into the program (records
// delivered, blocks read, output files written), or the fuzzers would start
// from nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "converter_fuzz_target.h"
#include "fixture_builder.h"
#include "fuzz_seeds.h"
#include "header_block_fuzz_target.h"
#include "reader_fuzz_target.h"
#include "text_parser_fuzz_target.h"

namespace {

// Runs seed inputs through the run functions of four fuzz targets and holds the returned counts,
// statuses and fault strings against fixed expectations. The fixture fills the shared list of
// files before each test, the seed files first and the generated sample days after them. That
// order matters, since the reader and header block tests match seeds to expected counts by
// position. The text parser test goes one step further: it has files converted first and then
// parses, cuts and spoils the text that comes out.
class fuzz_replay : public ::testing::Test {
protected:
    // Runs once before the first test of the suite and swaps stdin for the whole process, so a
    // later read meets the end of the file at once.
    static void SetUpTestSuite() {
        // The header read error report waits for one character: never block.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }
    // A fatal failure in SetUp keeps the test body from running, so no test works on a half-filled
    // list.
    void SetUp() override {
        // Checked before any path is built from it: with an empty string, "/days" would lie at the
        // root of the file system.
        ASSERT_FALSE(scratch.empty());
        files = fuzz_seeds::seed_files();
        const std::vector<fuzz_seeds::profiler_files> days = fuzz_seeds::sample_day_files(KELVANE_SAMPLE_TOOL, scratch + "/days");
        ASSERT_FALSE(days.empty()) << "the sample generator wrote no days";
        files.insert(files.end(), days.begin(), days.end());
    }
    // Set while the fixture object is built, which is before SetUp, and anew for each test because
    // gtest makes a new object for each.
    std::string scratch = fixture::make_scratch_dir("fuzz-replay");
    std::vector<fuzz_seeds::profiler_files> files;
};

TEST_F(fuzz_replay, reader_seeds_deliver_every_record) {
    const std::vector<std::pair<std::string, int>> records = {
        {"moments_two_blocks", 40},     {"spectra_met_raw", 20},  {"framing_switches", 18},
        {"many_beams", 60},             {"sample_day_hourly", 24}, {"sample_day_spectra", 12},
        {"sample_day_256_heights", 12}, {"sample_day_into_next_day", 8}};
    const std::vector<fuzz_seeds::named_input> seeds = fuzz_seeds::reader_seeds(files);
    // Has to be fatal: the loop uses k on both lists, and a longer seed list would read past the
    // end of the expectations.
    ASSERT_EQ(seeds.size(), records.size());
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        EXPECT_EQ(seeds[k].name, records[k].first);
        // The capture must end before the next round starts one, as gtest allows a single stderr
        // capture at a time.
        testing::internal::CaptureStderr();
        const int delivered = kelvane::run_reader_on_bytes(seeds[k].bytes.data(), seeds[k].bytes.size(), scratch);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(delivered, records[k].second) << seeds[k].name;
        // The right count is not enough: a seed that makes the reader print any error fails here.
        EXPECT_EQ(errors, "") << seeds[k].name;
    }
}

TEST_F(fuzz_replay, header_block_seeds_read_every_block) {
    // The first eight names are those of the reader test in the same order; the ninth,
    // versions_and_met_lists, stands only in this list.
    const std::vector<std::pair<std::string, int>> blocks = {
        {"moments_two_blocks", 2},     {"spectra_met_raw", 1},        {"framing_switches", 1},
        {"many_beams", 3},             {"sample_day_hourly", 2},      {"sample_day_spectra", 2},
        {"sample_day_256_heights", 2}, {"sample_day_into_next_day", 2}, {"versions_and_met_lists", 4}};
    const std::vector<fuzz_seeds::named_input> seeds = fuzz_seeds::header_block_seeds(files);
    ASSERT_EQ(seeds.size(), blocks.size());
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        EXPECT_EQ(seeds[k].name, blocks[k].first);
        EXPECT_EQ(kelvane::run_header_block_reader_on_bytes(seeds[k].bytes.data(), seeds[k].bytes.size(), scratch),
                  blocks[k].second)
            << seeds[k].name;
    }
}

TEST_F(fuzz_replay, converter_seeds_convert_with_every_check_holding) {
    for (const fuzz_seeds::named_input& seed : fuzz_seeds::converter_seeds(files)) {
        testing::internal::CaptureStderr();
        const kelvane::converter_fuzz_result result =
            kelvane::run_converter_on_bytes(seed.bytes.data(), seed.bytes.size(), scratch);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.fault, "") << seed.name;
        // Folders in the output files' place and a missing input end with 1.
        const bool fails = seed.name.ends_with("folders_in_place") || seed.name.ends_with("missing_day");
        // The ending of the seed's name picks the expected status, whatever stands before it.
        EXPECT_EQ(result.status, fails ? 1 : 0) << seed.name;
        // For a run meant to fail the bound is 0u, which any count meets; a run meant to succeed
        // must leave at least one file.
        EXPECT_GE(result.output_files, fails ? 0u : 1u) << seed.name;
    }
}

// Cut and emptied inputs end with the documented statuses, and the checks
// still hold on what such runs leave behind.
TEST_F(fuzz_replay, converter_failures_end_with_their_statuses) {
    // Moments without RASS records, and the sample day's records round noon.
    const fuzz_seeds::profiler_files files = fuzz_seeds::seed_files().front();
    // Holds its files by value, so each case keeps its own state of the input.
    struct failure_case {
        const char* name;
        fuzz_seeds::profiler_files files;
        std::uint8_t second;  // the command line byte: which files stand in the working folder
        int status;
    };
    // The variants are made from copies, because the unchanged files are still needed by the later
    // cases.
    fuzz_seeds::profiler_files no_data = files;
    no_data.data.clear();
    fuzz_seeds::profiler_files no_header = files;
    no_header.header.clear();
    fuzz_seeds::profiler_files cut = files;
    // Half the size plus 3, so 1000 bytes become 503. With an even number of equally long records
    // the exact half would be a record boundary, and the 3 moves the cut off it.
    cut.data.resize(cut.data.size() / 2 + 3);
    // A data file cut short still ends with 0, unlike an empty one. The last case takes back()
    // since front() has no RASS records.
    const std::vector<failure_case> cases = {
        {"empty data file: no block read, so no radar 0", no_data, 0x28, 1},
        {"empty header file: no block read, so no radar 0", no_header, 0x28, 1},
        {"data file cut inside a record", cut, 0x28, 0},
        {"the name typed is of a missing day", files, 0x80, 1},
        {"a folder in the wind file's place", files, 0x0c, 1},
        {"a folder in the RASS file's place", fuzz_seeds::seed_files().back(), 0x30, 1},
    };
    for (const failure_case& c : cases) {
        const std::vector<std::uint8_t> bytes = fuzz_seeds::converter_input(c.files, 0x00, c.second);
        testing::internal::CaptureStderr();
        const kelvane::converter_fuzz_result result = kelvane::run_converter_on_bytes(bytes.data(), bytes.size(), scratch);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.fault, "") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
    }
    // No bytes at all give -1, a status that none of the conversions above ends with.
    EXPECT_EQ(kelvane::run_converter_on_bytes(nullptr, 0, scratch).status, -1);
}

TEST_F(fuzz_replay, text_parser_seeds_read_every_record_whole_and_in_parts) {
    std::vector<std::vector<std::uint8_t>> inputs;
    std::vector<std::string> names;
    for (const fuzz_seeds::profiler_files& day : files) {
        inputs.push_back(fuzz_seeds::converter_input(day, 0, 1));
        names.push_back(day.name);
    }
    // create_directories returns true only when it made a folder, so a folder left from before
    // fails here too.
    ASSERT_TRUE(std::filesystem::create_directories(scratch + "/text"));
    testing::internal::CaptureStdout();
    const std::vector<kelvane::text_seed> seeds = kelvane::text_parser_seeds(inputs, names, scratch + "/text");
    testing::internal::GetCapturedStdout();
    // Every day gives a wind file; the sample days a RASS file as well.
    ASSERT_GE(seeds.size(), files.size());
    std::size_t rass = 0;
    for (const kelvane::text_seed& seed : seeds) {
        // The lowest bit of a seed's first byte marks the RASS seeds, so that byte is not part of
        // the text, though the cuts below count it.
        rass += (seed.bytes[0] & 1) != 0 ? 1 : 0;
        const kelvane::text_parser_fuzz_result whole = kelvane::run_text_parser_on_bytes(seed.bytes.data(), seed.bytes.size());
        EXPECT_EQ(whole.fault, "") << seed.name;
        EXPECT_GT(whole.records, 0) << seed.name;
        // The undamaged seed must be free of problems, or the problems found after a cut would
        // prove nothing.
        EXPECT_EQ(whole.problems, 0) << seed.name;
        // Cut anywhere, or with a line of garbage in its middle, the text
        // still passes every check, and reports what was cut.
        for (const std::size_t cut : {seed.bytes.size() / 3, seed.bytes.size() / 2 + 7, seed.bytes.size() - 5}) {
            // Keeps the first cut bytes. For a seed of 900 bytes the cuts are at 300, 457 and 895,
            // the last one spoiling just the end of the text.
            std::vector<std::uint8_t> damaged(seed.bytes.begin(), seed.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            const kelvane::text_parser_fuzz_result r = kelvane::run_text_parser_on_bytes(damaged.data(), damaged.size());
            EXPECT_EQ(r.fault, "") << seed.name << " cut at " << cut;
            EXPECT_GT(r.problems, 0) << seed.name << " cut at " << cut;
            EXPECT_LT(r.records, whole.records) << seed.name << " cut at " << cut;
            // The leading line break ends the line that was cut, so the garbage gets a line of its
            // own and the rest of the cut line follows on another.
            const std::string garbage = "\r\n 1 2 3 garbage\r\n";
            damaged.insert(damaged.end(), garbage.begin(), garbage.end());
            // The rest is joined on from the same offset, so no byte of the seed is lost and
            // records behind the garbage can be found again.
            damaged.insert(damaged.end(), seed.bytes.begin() + static_cast<std::ptrdiff_t>(cut), seed.bytes.end());
            const kelvane::text_parser_fuzz_result g = kelvane::run_text_parser_on_bytes(damaged.data(), damaged.size());
            EXPECT_EQ(g.fault, "") << seed.name << " garbage at " << cut;
            EXPECT_GT(g.problems, 0) << seed.name << " garbage at " << cut;
            // The records after the garbage are read again.
            EXPECT_GE(g.records, r.records) << seed.name << " garbage at " << cut;
            // Strict growth needs whole records after the damage. With four records of like size a
            // cut at one third falls in the second, which leaves two; with fewer records or later
            // cuts there may be none.
            if (cut == seed.bytes.size() / 3 && whole.records >= 4) {
                EXPECT_GT(g.records, r.records) << seed.name << " garbage at " << cut;
            }
            // Garbage must not be taken for a record, nor a split record counted twice.
            EXPECT_LE(g.records, whole.records) << seed.name << " garbage at " << cut;
        }
    }
    // Without this the loop could pass on wind files alone.
    EXPECT_GT(rass, 0u);
}

}  // namespace
