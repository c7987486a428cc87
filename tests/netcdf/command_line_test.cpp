/*
 * Feeds argument lists, with no program name in front, to parse_command_line and checks what comes
 * back: the action to take, the filled-in options or the text of the error. Each call returns a
 * result of its own, so the cases share no state and can be reordered. Accepted lines are checked
 * field by field, refused ones by their action and, for the winds options, by words in the
 * message. The help text is searched as well, so that an option added to the parser is also
 * described there.
 */
#include "netcdf/command_line.h"

#include <gtest/gtest.h>

namespace {

using kelvane::command_line_result;
using kelvane::parse_command_line;

// Values come both after '=' and as the next argument, where "-104.5" is a value despite its dash.
// "--" ends the options, so "-odd.mom" counts as a data file.
TEST(CommandLine, OptionsAndDataFilesInAnyOrder) {
    const command_line_result r = parse_command_line(
        {"d1.mom", "-o", "out", "--spectra", "--latitude=40.25", "--longitude", "-104.5", "--altitude", "1580",
         "--institution", "Some Lab", "--deflate", "4", "-q", "--overwrite", "d2.spc", "--stations", "st.csv", "--",
         "-odd.mom"});
    // ASSERT, not EXPECT: after a refused line the option checks below would only bury the message
    // printed here.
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
    // Data files keep the order they were typed in, however many options stand between them.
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
    // --strict is a plain switch, so giving it a value is refused rather than ignored.
    EXPECT_EQ(parse_command_line({"--strict=yes", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_NE(kelvane::help_text().find("--strict"), std::string::npos);
    EXPECT_EQ(plain.options.stations_file, "");
    // The request for help wins over the unknown option after it; in the next check --version wins
    // although a data file comes first.
    EXPECT_EQ(parse_command_line({"--help", "--bogus"}).what, command_line_result::action::help);
    EXPECT_EQ(parse_command_line({"d.mom", "--version"}).what, command_line_result::action::version);
    // 0 and 9 are both accepted and -1 is refused; the level 0 must stay distinct from the default
    // of 1.
    EXPECT_EQ(parse_command_line({"--deflate", "0", "d.mom"}).options.deflate_level, 0);
    EXPECT_EQ(parse_command_line({"--deflate", "9", "d.mom"}).options.deflate_level, 9);
    EXPECT_EQ(parse_command_line({"--deflate", "-1", "d.mom"}).what, command_line_result::action::usage_error);
    // A number must be finite and fill the whole argument: "12m" is not read as 12.
    EXPECT_EQ(parse_command_line({"--longitude", "inf", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_EQ(parse_command_line({"--altitude", "12m", "d.mom"}).what, command_line_result::action::usage_error);
    EXPECT_EQ(parse_command_line({"-o", "", "d.mom"}).what, command_line_result::action::usage_error);
}

// --winds takes its period only after '=', so that "--winds d.mom" keeps
// d.mom a data file.
TEST(CommandLine, WindsOptions) {
    const command_line_result plain = parse_command_line({"d.mom"});
    // No period at all, rather than a period of 0, stands for no winds; the consensus settings
    // have their defaults even then.
    EXPECT_FALSE(plain.options.winds_minutes.has_value());
    EXPECT_EQ(plain.options.consensus_window, 2.0);
    EXPECT_EQ(plain.options.consensus_fraction, 0.6);
    EXPECT_FALSE(plain.options.velocity_toward);

    const command_line_result bare = parse_command_line({"--winds", "d.mom"});
    ASSERT_EQ(bare.what, command_line_result::action::run) << bare.error;
    EXPECT_EQ(bare.options.winds_minutes, 30);
    EXPECT_EQ(bare.options.data_files, std::vector<std::string>{"d.mom"});

    const command_line_result all = parse_command_line({"d.mom", "--winds=60", "--consensus-window", "1.5",
                                                        "--consensus-fraction=0.5", "--velocity-positive", "toward"});
    ASSERT_EQ(all.what, command_line_result::action::run) << all.error;
    EXPECT_EQ(all.options.winds_minutes, 60);
    EXPECT_EQ(all.options.consensus_window, 1.5);
    EXPECT_EQ(all.options.consensus_fraction, 0.5);
    EXPECT_TRUE(all.options.velocity_toward);
    EXPECT_FALSE(parse_command_line({"--velocity-positive=away", "d.mom"}).options.velocity_toward);
    // A whole day, 24 * 60 = 1440 minutes, is still a valid period; 2880 is refused below.
    EXPECT_EQ(parse_command_line({"--winds=1440", "d.mom"}).options.winds_minutes, 1440);

    struct refused {
        std::vector<std::string> args;
        // A fragment the error must contain, so that a line refused for another reason does not
        // pass.
        const char* said;
    };
    // The type is repeated on each element because a range-for cannot deduce one from bare nested
    // braces. 7 is refused because 1440 / 7 leaves 5 minutes over; 0 and 1.01 lie just outside the
    // accepted fractions.
    for (const refused& r : {refused{{"--winds=0", "d.mom"}, "--winds"}, refused{{"--winds=7", "d.mom"}, "divide"},
                             refused{{"--winds=", "d.mom"}, "--winds"}, refused{{"--winds=2880", "d.mom"}, "--winds"},
                             refused{{"--winds=30.5", "d.mom"}, "--winds"},
                             refused{{"--consensus-window", "-1", "d.mom"}, "--consensus-window"},
                             refused{{"--consensus-window=nan", "d.mom"}, "--consensus-window"},
                             refused{{"--consensus-fraction", "0", "d.mom"}, "--consensus-fraction"},
                             refused{{"--consensus-fraction", "1.01", "d.mom"}, "--consensus-fraction"},
                             refused{{"--velocity-positive", "up", "d.mom"}, "away"},
                             refused{{"d.mom", "--consensus-window"}, "needs a value"}}) {
        const command_line_result got = parse_command_line(r.args);
        EXPECT_EQ(got.what, command_line_result::action::usage_error) << r.args[0];
        EXPECT_NE(got.error.find(r.said), std::string::npos) << got.error;
    }
    for (const char* option : {"--winds[=MINUTES]", "--consensus-window", "--consensus-fraction", "--velocity-positive"})
        EXPECT_NE(kelvane::help_text().find(option), std::string::npos) << option;
}

}  // namespace
