// Inputs the fuzz targets' checks once failed on, each described with the
// fixture builder and run through the target it failed in, with the files
// it leaves compared where the fault showed in them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter_fuzz_target.h"
#include "fixture_builder.h"
#include "fuzz_seeds.h"

namespace {

class fuzz_regression : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The header read error report waits for one character: never block.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }

    kelvane::converter_fuzz_result run_converter(const fuzz_seeds::profiler_files& files, std::uint8_t first = 0,
                                                 std::uint8_t second = 0) {
        const std::vector<std::uint8_t> bytes = fuzz_seeds::converter_input(files, first, second);
        testing::internal::CaptureStderr();
        const kelvane::converter_fuzz_result result = kelvane::run_converter_on_bytes(bytes.data(), bytes.size(), scratch);
        testing::internal::GetCapturedStderr();
        return result;
    }

    std::string scratch = fixture::make_scratch_dir("fuzz-regression");
};

// Two vertical records of one beam; the site name is what varies.
fuzz_seeds::profiler_files one_beam_day(const std::string& site_name) {
    fixture::header_file header;
    fixture::header_block_desc block;
    block.site.site_name = site_name;
    block.site.site_value_a = 41;
    block.site.site_value_b = -104;
    block.site.site_value_c = 1580;
    block.site.modes = {{40000, 400, 1000, 400, 1, 100, 30, 64, 250}};
    block.site.beams = {{0, 0}};
    block.site.directions = {{"vertical", 0, 9000}};
    block.site.beam_count = 1;
    block.site.window1_points = 64;
    header.add_block(block);
    fixture::data_file data;
    for (int k = 0; k < 2; ++k) {
        fixture::record_desc record;
        record.type_code = 1100;
        record.time = fixture::utc_seconds(2003, 2, 14, 6, 0, 30 * k);
        record.coherent_integrations = 100;
        record.mode_count = 30;
        fixture::put_item(record.data_block, fixture::full_item{1000, 300, 1500, 4000, std::nullopt});
        data.add_record(record);
    }
    return {"one_beam_day", header.bytes, data.bytes, false};
}

// A line feed or carriage return in the site name split the wind and RASS
// files' header line, so that the records after it no longer lined up with
// their lines; any control character now stands as '_', as in file names.
TEST_F(fuzz_regression, site_name_with_line_breaks_keeps_the_header_line_whole) {
    const struct {
        const char* site_name;
        const char* header_name_field;
    } cases[] = {
        {"Ridge\r\nTop", "ridge__top                    "},
        {"Ri\ndge", "ri_dge                        "},
        {"Ri\rdge\x1a\t\x7f", "ri_dge___                     "},
    };
    for (const auto& c : cases) {
        const kelvane::converter_fuzz_result result = run_converter(one_beam_day(c.site_name));
        EXPECT_EQ(result.fault, "") << c.site_name;
        EXPECT_EQ(result.status, 0) << c.site_name;
        const std::string name = std::string(c.header_name_field).substr(0, 3) + "03045.raw";
        const std::string wind = fixture::read_file(scratch + "/work/" + name);
        EXPECT_EQ(wind.substr(0, wind.find("\r\n")), std::string(" ") + c.header_name_field + "   41  -104  1580 91500")
            << c.site_name;
    }
}

}  // namespace
