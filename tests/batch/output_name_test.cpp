/*
 * Checks how a raw site name is reduced to a file name part and how an output key is spelled out
 * as a file name. The second test changes one key in place, so each expectation depends on the
 * assignments above it.
 */
#include "batch/output_name.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputName, SiteNamesAreCleanedForFileNames) {
    // Both UTF-8 bytes of an accented letter count as separators: in the accented case the leading
    // pair is dropped, and the pair after the t merges with the blank into one '_', giving t_site.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Kestrel Ridge Test Site", "kestrel_ridge_test_site"},
        {"  --Boulder (CO) #2--  ", "boulder_co_2"},
        {"A__B", "a_b"},
        {"", "site"},
        {"***", "site"},
        {"\xc3\xa9t\xc3\xa9 site", "t_site"},
        {std::string(45, 'x'), std::string(40, 'x')},
        // Cut to 40 characters first, so a '_' at the cut is trimmed too.
        {std::string(39, 'x') + " y", std::string(39, 'x')},
    };
    for (const auto& [raw, cleaned] : cases) EXPECT_EQ(kelvane::clean_site_name(raw), cleaned) << raw;
}

TEST(OutputName, FileNamesCarryDayKindModeAndPartThenTheWritersSuffix) {
    kelvane::output_key key;
    key.site = "kes";
    key.year = 2003;
    key.month = 2;
    key.day = 4;
    key.kind = kelvane::record_kind::wind;
    key.mode = 1;
    EXPECT_EQ(kelvane::output_file_name(key, ".nc"), "kes_20030204_wind_m1.nc");
    key.part = 2;
    EXPECT_EQ(kelvane::output_file_name(key, ".nc"), "kes_20030204_wind_m1_2.nc");
    key.kind = kelvane::record_kind::rass;
    key.mode = 3;
    key.part = 12;
    EXPECT_EQ(kelvane::output_file_name(key, ".png"), "kes_20030204_rass_m3_12.png");
    EXPECT_EQ(kelvane::output_file_name(key, ""), "kes_20030204_rass_m3_12");
    // A batch that names its own kind: it stands for wind or rass.
    EXPECT_EQ(kelvane::output_file_name(key, "winds", ".nc"), "kes_20030204_winds_m3_12.nc");
    // An empty kind text falls back to the key's own kind, here rass.
    EXPECT_EQ(kelvane::output_file_name(key, "", ".nc"), "kes_20030204_rass_m3_12.nc");
    // Part 1 is written without a number, so the name ends in m3, not m3_1.
    key.part = 1;
    EXPECT_EQ(kelvane::output_file_name(key, "winds", ".nc"), "kes_20030204_winds_m3.nc");
}

}  // namespace
