#include "netcdf/command_line.h"

#include <gtest/gtest.h>

namespace {

using kelvane::command_line_result;
using kelvane::parse_command_line;

TEST(CommandLine, OptionsAndDataFilesInAnyOrder) {
    const command_line_result r = parse_command_line(
        {"d1.mom", "-o", "out", "--spectra", "--latitude=40.25", "--longitude", "-104.5", "--altitude", "1580",
         "--institution", "Some Lab", "--deflate", "4", "-q", "--overwrite", "d2.spc", "--stations", "st.csv", "--",
         "-odd.mom"});
    ASSERT_EQ(r.what, command_line_result::action::run) << r.error;
    const kelvane::netcdf_options& o = r.options;
    EXPECT_EQ(o.output_dir, "out");
    EXPECT_TRUE(o.spectra);
    EXPECT_TRUE(o.overwrite);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.latitude, 40.25);
    EXPECT_EQ(o.longitude, -104.5);
    EXPECT_EQ(o.altitude, 1580.0);
    EXPECT_EQ(o.institution, "Some Lab");
    EXPECT_EQ(o.stations_file, "st.csv");
    EXPECT_EQ(o.deflate_level, 4);
    EXPECT_EQ(o.data_files, (std::vector<std::string>{"d1.mom", "d2.spc", "-odd.mom"}));
}

TEST(CommandLine, DefaultsAndTheActionsThatStopEarly) {
    const command_line_result plain = parse_command_line({"d.mom"});
    ASSERT_EQ(plain.what, command_line_result::action::run);
    EXPECT_EQ(plain.options.output_dir, ".");
    EXPECT_EQ(plain.options.deflate_level, 1);
    EXPECT_FALSE(plain.options.latitude.has_value());
    EXPECT_FALSE(plain.options.spectra);
    EXPECT_FALSE(plain.options.strict);
    EXPECT_TRUE(parse_command_line({"d.mom", "--strict"}).options.strict);
    EXPECT_EQ(parse_command_line({"--strict=yes", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_NE(kelvane::help_text().find("--strict"), std::string::npos);
    EXPECT_EQ(plain.options.stations_file, "");
    EXPECT_EQ(parse_command_line({"--help", "--bogus"}).what, command_line_result::action::help);
    EXPECT_EQ(parse_command_line({"d.mom", "--version"}).what, command_line_result::action::version);
    EXPECT_EQ(parse_command_line({"--deflate", "0", "d.mom"}).options.deflate_level, 0);
    EXPECT_EQ(parse_command_line({"--deflate", "9", "d.mom"}).options.deflate_level, 9);
    EXPECT_EQ(parse_command_line({"--deflate", "-1", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_EQ(parse_command_line({"--longitude", "inf", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_EQ(parse_command_line({"--altitude", "12m", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_EQ(parse_command_line({"-o", "", "d.mom"}).what, command_line_result::action::usage_error);
}

}  // namespace
