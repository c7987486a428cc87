// Each output line must be byte for byte what printf gives for the line's
// format with the same values.
#include "driver/record_lines.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

using kelvane::line_buffer_size;
using kelvane::record_value;
using kelvane::run_state;

// Renders the expected text with the C library. vsnprintf returns the length the whole text would
// need, even when the buffer is too small, so a result of 8192 or more means the text was cut. The
// fixed message returned then makes the comparison fail instead of letting a shortened line be
// compared.
std::string printf_line(const char* format, ...) {
    std::vector<char> out(8192);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= out.size()) {
        return "<line too long for the test>";
    }
    return std::string(out.data(), static_cast<std::size_t>(n));
}

// The arguments are positional and many share a type, so a swapped pair still compiles. Azimuth
// comes before elevation here, while the printed lines put elevation first.
record_value make_record(std::int16_t beam, std::int16_t azimuth, std::int16_t elevation, std::int32_t period,
                           std::int32_t mode_parameter, std::int32_t first_height, std::int32_t spacing,
                           std::int16_t nhts, std::int16_t coherent, std::int16_t mode_count, std::int16_t pts,
                           std::int16_t year, std::int16_t day, std::int16_t hour, std::int16_t minute,
                           std::int16_t second) {
    record_value r;
    r.beam = beam;
    r.azimuth = azimuth;
    r.elevation = elevation;
    r.pulse_period_ns = period;
    r.mode_parameter = mode_parameter;
    r.first_height_m = first_height;
    r.height_spacing_m = spacing;
    r.nhts = nhts;
    r.coherent_integrations = coherent;
    r.mode_count = mode_count;
    r.pts = pts;
    r.year = year;
    r.day_of_year = day;
    r.hour = hour;
    r.minute = minute;
    r.second = second;
    return r;
}

// The limits give the longest text each type can print: -32768 takes 6 characters and -2147483648
// takes 11, far more than fields of width 2 to 5 were padded for. A width is a minimum, so the
// digits must all appear.
constexpr std::int16_t i16_min = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t i16_max = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

// Shared by the wind, RASS, mode and echo line tests, so a row added here is checked against all
// four formats.
std::vector<record_value> record_table() {
    std::vector<record_value> table;
    // An ordinary oblique and a vertical wind beam, a RASS beam.
    table.push_back(make_record(3, 90, 66, 700, 10, 120, 60, 40, 100, 2, 64, 103, 45, 12, 5, 9));
    table.push_back(make_record(0, 0, 90, 40000, 2, 150, 100, 30, 50, 1, 128, 99, 366, 23, 59, 59));
    // Year 100 leaves 0, which is padded to " 0" in the first lines and to "00" in the echo line.
    // The period of 999 ns becomes 0 microseconds.
    table.push_back(make_record(12, 270, 0, 999, 3000, 0, 0, 0, 0, 0, 2048, 100, 1, 0, 0, 0));
    // Values wider than their fields and negative ones.
    table.push_back(make_record(-1, -45, -1, -1999, -7, -30, -1, -5, -2, -1, -2048, 2, 60, -1, 75, 100));
    table.push_back(make_record(i16_max, i16_max, i16_max, i32_max, i32_max, i32_max, i32_max, i16_max, i16_max,
                                i16_max, i16_max, i16_max, i16_max, i16_max, i16_max, i16_max));
    // -32768 % 100 is -68, and the period of -2147483648 ns prints as -2147483.
    table.push_back(make_record(i16_min, i16_min, i16_min, i32_min, i32_min, i32_min, i32_min, i16_min, i16_min,
                                i16_min, i16_min, i16_min, i16_min, i16_min, i16_min, i16_min));
    // Negative years give a negative year modulo 100, as C's % does.
    table.push_back(make_record(5, 180, 45, 1000, 1, 1, 1, 1, 1, 1, 1, -5, 7, 1, 2, 3));
    return table;
}

TEST(record_lines, wind_first_line_matches_its_format) {
    for (const auto& r : record_table()) {
        char out[line_buffer_size];
        const std::size_t n = kelvane::format_wind_first_line(out, r);
        // The string is built from the returned length, not from a terminator, so a wrong count
        // fails the test just as a wrong character does.
        EXPECT_EQ(std::string(out, n),
                  printf_line("   %2d %3d %2d %3d %2d %2d %2d\n", r.elevation, r.azimuth, r.year % 100, r.day_of_year,
                              r.hour, r.minute, r.second));
    }
}

TEST(record_lines, rass_first_line_matches_its_format_for_both_blocks) {
    for (const auto& r : record_table()) {
        // The sum is made in 32 bits because the row with the largest beam gives 32767 + 1 =
        // 32768, which a 16-bit field could not hold.
        for (const std::int32_t beam_field : {static_cast<std::int32_t>(r.beam), static_cast<std::int32_t>(r.beam) + 1}) {
            char out[line_buffer_size];
            const std::size_t n = kelvane::format_rass_first_line(out, r, beam_field);
            EXPECT_EQ(std::string(out, n),
                      printf_line("%d %2d %3d %2d %3d %2d %2d %2d\n", beam_field, r.elevation, r.azimuth, r.year % 100,
                                  r.day_of_year, r.hour, r.minute, r.second));
        }
    }
}

TEST(record_lines, mode_line_matches_its_format_with_the_period_in_microseconds) {
    for (const auto& r : record_table()) {
        char out[line_buffer_size];
        const std::size_t n = kelvane::format_mode_line(out, r);
        // The casts to long are needed because %ld reads a long from the variable arguments, and
        // its size can differ from that of int32_t.
        EXPECT_EQ(std::string(out, n),
                  printf_line("%2ld %4ld %3ld %3ld %3d %3d %2d %4d\n", static_cast<long>(r.pulse_period_ns / 1000),
                              static_cast<long>(r.mode_parameter), static_cast<long>(r.first_height_m),
                              static_cast<long>(r.height_spacing_m), r.nhts, r.coherent_integrations, r.mode_count,
                              r.pts));
    }
    // The division truncates toward zero.
    char out[line_buffer_size];
    const record_value r = make_record(0, 0, 0, 999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The expected text is a literal, so this check does not repeat the division in its own
    // expectation. The inner call fills the buffer before the string constructor reads it.
    EXPECT_EQ(std::string(out, kelvane::format_mode_line(out, r)), " 0    0   0   0   0   0  0    0\n");
    // -1999 / 1000 is -1, where rounding down would give -2.
    const record_value negative = make_record(0, 0, 0, -1999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(std::string(out, kelvane::format_mode_line(out, negative)), "-1    0   0   0   0   0  0    0\n");
}

TEST(record_lines, echo_lines_match_their_formats) {
    for (const auto& r : record_table()) {
        for (const char* label : {"WIND", "RASS"}) {
            char out[line_buffer_size];
            const std::size_t n = kelvane::format_echo_line(out, label, r);
            // Zero padding applies to all numbers but the mode parameter, which is padded with
            // spaces. The table's first row gives "WIND: 66 090   10 03 045 12 05 09".
            EXPECT_EQ(std::string(out, n),
                      printf_line("%s: %02d %03d %4d %02d %03d %02d %02d %02d\n", label, r.elevation, r.azimuth,
                                  static_cast<int>(r.mode_parameter), r.year % 100, r.day_of_year, r.hour, r.minute,
                                  r.second));
        }
    }
}

// A height line's columns as the writer holds them: velocity, snr and width
// floats, power and column 5 doubles.
struct height_case {
    float velocity;
    float snr;
    double power;
    float width;
    double column5;
};

// The values are listed in column order, once for printf and once for with_nan_signs, and both
// lists must stay in step with the format. Widening float to double is exact, so it adds no
// rounding. The last column is a constant 0.
std::string printf_height_line(const height_case& c) {
    const double v[5] = {static_cast<double>(c.velocity), static_cast<double>(c.snr), c.power,
                         static_cast<double>(c.width), c.column5};
    return test_host::with_nan_signs(printf_line("%8.3f %7.3f %7.3f %7.3f %7.3f %d\n", v[0], v[1], v[2], v[3], v[4], 0),
                                     {v[0], v[1], v[2], v[3], v[4]});
}

// Column 5 is formatted ahead by prepared_fixed3_field and handed over as a finished field, while
// the other four columns go in as numbers.
std::string formatted_height_line(const height_case& c) {
    char out[line_buffer_size];
    const std::size_t n = kelvane::format_height_line(out, c.velocity, c.snr, c.power, c.width,
                                                      kelvane::prepared_fixed3_field(c.column5));
    // EXPECT is used because ASSERT can only return from a void function, and this one returns the
    // string.
    EXPECT_LE(n, line_buffer_size);
    return std::string(out, n);
}

TEST(record_lines, height_line_matches_its_format_for_ordinary_extreme_and_non_finite_values) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // The rows include exact ties such as 0.0625 and 0.3125, values near the carry from 99.999 to
    // 100.000, and -0.0004, which prints as -0.000 with its sign kept. DBL_MAX prints 309 digits
    // before the point, and log10(0.0) gives negative infinity.
    const height_case table[] = {
        {0.0f, 0.0f, 0.0, 0.0f, 0.0},
        {-0.0f, -0.0004f, 0.0625, 0.3125f, 1.0005},
        {12.3456f, -7.89f, 31.25, 1.5f, -3.0},
        {-1234.5678f, 99.9995f, -99.9995, 0.0005f, 1000000.0625},
        {0.1f, -2.7f, 3.14159, 1e-4f, -65504.0},
        {99.99949f, -99.9995f, 99.9995, 127.99f, -100.0},
        {FLT_MAX, -FLT_MAX, DBL_MAX, -FLT_MAX, -DBL_MAX},
        {FLT_MIN, -std::numeric_limits<float>::denorm_min(), -DBL_MIN, FLT_TRUE_MIN, -0.0},
        {finf, -finf, nan, -fnan, std::log10(0.0)},
        {fnan, -fnan, inf, -finf, -nan},
        {12345678.9f, -1234567.89f, 0.0, 0.0f, 10.0 * std::log10(64.0 * 0.001)},
    };
    for (const height_case& c : table) {
        EXPECT_EQ(formatted_height_line(c), printf_height_line(c));
    }
}

// Fields that go out in one piece of 8 beside fields wider than 7, in every
// position of the line.
TEST(record_lines, height_line_matches_its_format_with_short_and_long_fields_mixed) {
    // The fixed seed repeats the same values on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(5);
    // The range crosses -100, where a %7.3f field outgrows its width: -99.5 gives "-99.500", 7
    // characters, but -130 gives "-130.000", 8 characters.
    std::uniform_real_distribution<double> magnitude(-130.0, 130.0);
    std::uniform_int_distribution<int> kind(0, 3);
    const auto draw = [&] {
        double value = magnitude(random);
        switch (kind(random)) {
            case 0: value = static_cast<double>(static_cast<float>(value)); break;
            case 1: value *= 1000.0; break;
            // Snaps to a multiple of 0.0005 and then moves one step away from zero, landing on or
            // next to a tie or a whole thousandth. For example, 1.2351 snaps to 1.2350 and becomes
            // 1.2355, whose last digit depends on the exact binary value.
            case 2: value = std::round(value * 2000.0) / 2000.0 + 0.0005 * (value > 0 ? 1 : -1); break;
            default: break;
        }
        return value;
    };
    for (int i = 0; i < 100000; ++i) {
        // Separate statements fix the order of the draws. As arguments of one function call they
        // could be evaluated in any order.
        const float velocity = static_cast<float>(draw());
        const float snr = static_cast<float>(draw());
        const double power = draw();
        const float width = static_cast<float>(draw());
        const height_case c{velocity, snr, power, width, draw()};
        // ASSERT stops at the first mismatch, so a broken formatter does not report up to 100000
        // failures.
        ASSERT_EQ(formatted_height_line(c), printf_height_line(c));
    }
}

TEST(record_lines, file_header_line_matches_its_format_and_never_cuts_the_site_name) {
    const struct {
        const char* site;
        std::int16_t a;
        std::int16_t b;
        std::int32_t c;
        std::int32_t frequency;
    } cases[] = {
        {"abc site", 10, -20, 300, 91500},
        {"", 0, 0, 0, 0},
        {"exactly-thirty-characters-long", i16_max, i16_min, i16_max, i32_max},
        {"a site name of thirty-one chars", i16_min, i16_max, i16_min, i32_min},
        {"x", -1, -1, -1, 123456},
    };
    for (const auto& c : cases) {
        run_state run;
        run.site_name = c.site;
        run.site_value_a = c.a;
        run.site_value_b = c.b;
        run.site_value_c = c.c;
        run.radar_frequency = c.frequency;
        // Checked before formatting, so the test ends here if the line might not fit the fixed
        // buffer.
        ASSERT_LE(kelvane::file_header_line_size(run), line_buffer_size);
        char out[line_buffer_size];
        const std::size_t n = kelvane::format_file_header_line(out, run);
        ASSERT_LE(n, kelvane::file_header_line_size(run));
        EXPECT_EQ(std::string(out, n), printf_line(" %-30s %4d %5d %5d %5ld\n", c.site, c.a, c.b,
                                                   static_cast<int>(c.c), static_cast<long>(c.frequency)));
    }
    // A name longer than any line buffer still fits the room the writer asks for.
    run_state run;
    run.site_name = std::string(5000, 'n');
    run.radar_frequency = i32_min;
    run.site_value_c = i32_min;
    // The size is asked for after the fields are set, because it depends on the name's length. The
    // line itself takes 5037 characters, which also fits printf_line's 8192.
    std::vector<char> out(kelvane::file_header_line_size(run));
    const std::size_t n = kelvane::format_file_header_line(out.data(), run);
    ASSERT_LE(n, out.size());
    // The first two site values are not set above, so the zeros expected here also depend on
    // run_state's defaults.
    EXPECT_EQ(std::string(out.data(), n), printf_line(" %-30s %4d %5d %5d %5ld\n", run.site_name.c_str(), 0, 0,
                                                      static_cast<int>(i32_min), static_cast<long>(i32_min)));
}

}  // namespace
