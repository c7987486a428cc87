// The sample generator's options, checked through the converter: the day
// they describe is the day that comes out, and a spectra file holds exactly
// the moments of the moments file of the same options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/e2e_support.h"

namespace {

using e2e::run_program;
using e2e::run_result;
using e2e::scratch_area;

// The number of CR LF lines of a converted file.
int line_count(const std::string& file) {
    int lines = 0;
    for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
    return lines;
}

std::uintmax_t size_of(const std::string& path) { return std::filesystem::file_size(path); }

TEST(sample_generator, options_shape_the_day_and_a_spectra_file_carries_the_same_moments) {
    scratch_area area("generator");
    const std::vector<std::string> options = {"--records", "22",         "--heights", "5",      "--points", "16",
                                              "--rass-share", "2/11",    "--dwell",   "600",    "--date",
                                              "2004-02-29",   "--letter", "c",        "--site", "Osprey Flats"};
    std::vector<std::string> moments_args = options;
    moments_args.push_back(area.path("moments"));
    ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, moments_args, {}).status, 0);
    std::vector<std::string> spectra_args = options;
    spectra_args.push_back("--spectra");
    spectra_args.push_back(area.path("spectra"));
    ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, spectra_args, {}).status, 0);

    // 29 February 2004 is day 60; the file letter and the extension follow
    // the options.
    EXPECT_EQ(e2e::list_dir(area.path("moments")), (std::vector<std::string>{"d04060c.mom", "h04060c.mom"}));
    EXPECT_EQ(e2e::list_dir(area.path("spectra")), (std::vector<std::string>{"d04060c.spc", "h04060c.spc"}));

    // Two in eleven records are RASS records: 4 of 22. A spectra record
    // carries nhts x pts floats more (2048 points for RASS), its framing is
    // 4 bytes longer, and without the second window RASS records drop their
    // 24 acoustic items of 8 bytes.
    const int wind = 18;
    const int rass = 4;
    const std::uintmax_t expected_spectra_size = size_of(area.path("moments/d04060c.mom")) + 22 * 4 +
                                                 wind * 5 * 16 * 4 + rass * 24 * 2048 * 4 - rass * 24 * 8;
    EXPECT_EQ(size_of(area.path("spectra/d04060c.spc")), expected_spectra_size);

    const std::string out_moments = area.path("out-moments");
    const std::string out_spectra = area.path("out-spectra");
    std::filesystem::create_directories(out_moments);
    std::filesystem::create_directories(out_spectra);
    ASSERT_EQ(e2e::run_kelvane({"d04060c.mom", area.path("moments"), "/v"}, {out_moments}).status, 0);
    const run_result spectra_run = e2e::run_kelvane({"d04060c.spc", area.path("spectra"), "/v"}, {out_spectra});
    ASSERT_EQ(spectra_run.status, 0);
    EXPECT_EQ(spectra_run.err, "");

    // The site name names the files; every wind record is its first line, a
    // mode line and one line per height, after the file's header line.
    const std::string wind_text = fixture::read_file(out_moments + "/osp04060.raw");
    EXPECT_EQ(line_count(wind_text), 1 + wind * (2 + 5));
    EXPECT_TRUE(wind_text.starts_with(" osprey flats")) << wind_text.substr(0, 40);
    EXPECT_EQ(fixture::read_file(out_spectra + "/osp04060.raw"), wind_text);
    EXPECT_EQ(line_count(fixture::read_file(out_moments + "/osp04060.rat")),
              line_count(fixture::read_file(out_spectra + "/osp04060.rat")));
    EXPECT_GT(line_count(fixture::read_file(out_moments + "/osp04060.rat")), 1 + rass * 2);
}

TEST(sample_generator, refuses_options_it_cannot_honour) {
    scratch_area area("generator-refusals");
    struct refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<refusal> cases = {
        {{"--heights", "257"}, "--heights: expected a whole number from 1 to 256, got '257'"},
        {{"--points", "2048"}, "--points: expected a whole number from 1 to 2047"},
        {{"--records", "ten"}, "--records: expected a whole number"},
        {{"--rass-share", "3/2"}, "--rass-share: expected A/B"},
        {{"--date", "2003-02-29"}, "--date: expected a date"},
        {{"--letter", "B"}, "--letter: expected one letter a to z"},
        {{"--spectra", "--heights", "256", "--points", "1024"}, "exceed the reader's 131072 spectrum values"},
        {{"--colour", "red"}, "unknown option --colour"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(area.path("out"));
        const run_result r = run_program(KELVANE_SAMPLE_TOOL, args, {});
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(area.path("out"))) << c.message;
    }
}

}  // namespace
