// The fields of the text files as numbers: the fixed-point columns with
// every non-finite form C runtimes print, and the whole-number fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "legacy/text_number.h"

namespace {

using kelvane::parse_column_number;
using kelvane::parse_whole_number;

// Parses single text fields and compares the results exactly, with an empty optional standing for
// a refused field. Columns may be decimals, exponents or non-finite forms, whereas whole numbers
// must fit 32 bits and take no plus sign or decimals. Fixed-point columns are also held against
// std::stod.
constexpr double inf = std::numeric_limits<double>::infinity();

struct column_case {
    std::string field;
    std::optional<double> value;  // NaN stands for any NaN
};

TEST(TextNumber, ColumnsReadEveryFormTheRuntimesPrint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Too large a number becomes an infinity and too small a one 0.0, not a refusal. The "#" forms
    // are taken after a 1 and refused after a 2 or with unknown letters.
    const std::vector<column_case> cases = {
        {"1.266", 1.266},         {"-0.041", -0.041},     {"-0.000", -0.0},    {"325.521", 325.521},
        {"100000.000", 1e5},      {"7", 7.0},             {"+2.5", 2.5},       {"1e3", 1000.0},
        {"-1.5E-2", -0.015},      {"1e999", inf},         {"-1e999", -inf},    {"1e-999", 0.0},
        {"123456789012.3456789", 123456789012.3456789},
        {"nan", nan},             {"-nan", nan},          {"NaN", nan},        {"nan(ind)", nan},
        {"-nan(ind)", nan},       {"inf", inf},           {"-inf", -inf},      {"INF", inf},
        {"1.#INF00", inf},        {"-1.#INF00", -inf},    {"1.#IND00", nan},   {"-1.#IND00", nan},
        {"1.#QNAN0", nan},        {"-1.#SNAN0", nan},     {"1.#INF", inf},
        {"", std::nullopt},       {"-", std::nullopt},    {".", std::nullopt}, {"1.2.3", std::nullopt},
        {"12a", std::nullopt},    {"abc", std::nullopt},  {"1.#INFx", std::nullopt},
        {"2.#INF00", std::nullopt}, {"1.#FOO00", std::nullopt}, {"--1", std::nullopt}, {"+-1", std::nullopt},
    };
    for (const column_case& c : cases) {
        const std::optional<double> got = parse_column_number(c.field);
        // Fatal, so that below this line either both hold a value or neither does.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.field << "'";
        if (!got) continue;
        // NaN is unequal even to itself, so it needs its own test.
        if (std::isnan(*c.value)) {
            EXPECT_TRUE(std::isnan(*got)) << c.field;
        } else {
            EXPECT_EQ(*got, *c.value) << c.field;
            // -0.0 == 0.0 is true, so only the sign bit shows whether "-0.000" kept its sign.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << c.field;
        }
    }
}

// Compared with == and no tolerance: a result one bit off fails, and so does an empty one.
TEST(TextNumber, FixedPointColumnsAreTheCorrectlyRoundedValue) {
    // The fast form must give what a full decimal conversion gives, at every
    // number of decimals it takes.
    for (const char* field : {"0.001", "0.003", "41.650", "-9.500", "81.282", "99999.999", "-123456.789012",
                              "0.1", "0.7", "1.0000000000001", "999999999999999"})
        EXPECT_EQ(parse_column_number(field), std::stod(field)) << field;
}

TEST(TextNumber, WholeNumbersTakeNothingElse) {
    // 2147483648 is one above the largest 32-bit value and must be refused, not wrapped round.
    // "+5" is refused here although a column takes "+2.5".
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"0", 0},           {"45", 45},          {"-104", -104},       {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt},
        {"+5", std::nullopt}, {"5x", std::nullopt}, {"-", std::nullopt}};
    for (const auto& [field, value] : cases) EXPECT_EQ(parse_whole_number(field), value) << "'" << field << "'";
}

}  // namespace
