// The formatting helpers must give exactly the bytes printf gives for the same
// conversion, for every value the output lines can meet.
#include "driver/fast_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

using kelvane::fixed_field_max;
using kelvane::int_field_max;

std::string via_fixed3(double value, int width) {
    char out[fixed_field_max + 64];
    char* end = kelvane::put_fixed3(out, value, width);
    return std::string(out, end);
}

std::string printf_fixed3(double value, int width) {
    char out[fixed_field_max + 64];
    const int n = std::snprintf(out, sizeof out, "%*.3f", width, value);
    return test_host::with_nan_signs(std::string(out, static_cast<std::size_t>(n)), {value});
}

std::string via_int(std::int64_t value, int width) {
    char out[int_field_max + 64];
    return std::string(out, kelvane::put_int(out, value, width));
}

std::string via_int_zero(std::int64_t value, int width) {
    char out[int_field_max + 64];
    return std::string(out, kelvane::put_int_zero_padded(out, value, width));
}

std::string printf_int(const char* format, std::int64_t value, int width) {
    char out[128];
    const int n = std::snprintf(out, sizeof out, format, width, static_cast<long long>(value));
    return std::string(out, static_cast<std::size_t>(n));
}

// Exact binary ties at the third decimal are the odd multiples of 1/16; the
// decimal-looking ties (x.xxx5) are not exact in binary and must round by the
// value actually stored.
std::vector<double> tie_and_boundary_values() {
    std::vector<double> values = {0.0625, 0.1875, 0.3125, 0.4375, 0.5625, 0.6875, 0.8125, 0.9375,
                                  1.0005, 2.0005, 0.0005, 0.0015, 0.0025, 0.0035, 1.2345, 9.9995,
                                  99.9995, 999.9995, 9999.9995, 0.9995, 0.0004999, 0.00050001,
                                  0.0, -0.0, -0.0001, -0.0004, -0.0005, -0.0006, -1e-300, -DBL_MIN,
                                  DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, FLT_MIN, FLT_MAX, -FLT_MAX,
                                  DBL_MAX, -DBL_MAX, 1e15, 1e16, 1e17, 9007199254740993.0, 123456789.0625};
    for (int k = -64; k <= 64; k += 2) {
        const double tie = (2 * k + 1) / 16.0;
        values.push_back(tie);
        values.push_back(tie + 1e6);
        values.push_back(tie - 32768.0);
    }
    return values;
}

TEST(fast_format, fixed3_matches_printf_on_ties_extremes_and_signed_zero) {
    for (const double value : tie_and_boundary_values()) {
        for (const int width : {0, 1, 7, 8, 12}) {
            EXPECT_EQ(via_fixed3(value, width), printf_fixed3(value, width)) << value << " width " << width;
        }
    }
}

TEST(fast_format, fixed3_matches_printf_on_random_doubles_of_all_magnitudes) {
    std::mt19937_64 random(20240613);
    std::uniform_int_distribution<int> exponent(-30, 40);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        ASSERT_EQ(via_fixed3(value, 8), printf_fixed3(value, 8)) << value;
        ++compared;
    }
    // Arbitrary bit patterns reach every exponent, the subnormals and the
    // huge values with hundreds of integer digits.
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(via_fixed3(value, 7), printf_fixed3(value, 7)) << bits;
        ++compared;
    }
    EXPECT_EQ(compared, 250000);
}

// Every binary exponent, from the subnormals through the values near 2^53
// where the integer digits no longer fit a double's mantissa exactly.
TEST(fast_format, fixed3_matches_printf_across_every_binary_exponent) {
    std::mt19937_64 random(99);
    for (std::uint64_t biased = 0; biased < 1100; ++biased) {
        for (int i = 0; i < 200; ++i) {
            std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
            if (i == 0) fraction = 0;
            if (i == 1) fraction = (std::uint64_t{1} << 52) - 1;
            const std::uint64_t bits = (static_cast<std::uint64_t>(i & 2) << 62) | (biased << 52) | fraction;
            double value;
            std::memcpy(&value, &bits, sizeof value);
            ASSERT_EQ(via_fixed3(value, 8), printf_fixed3(value, 8)) << bits;
        }
    }
    // The neighbours of each halfway point between thousandths.
    std::uniform_int_distribution<std::int64_t> thousandths(-9000000000000, 9000000000000);
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t k = i < 2000 ? i - 1000 : thousandths(random);
        const double halfway = (static_cast<double>(k) + 0.5) / 1000.0;
        for (const double value : {halfway, std::nextafter(halfway, -1e300), std::nextafter(halfway, 1e300)}) {
            ASSERT_EQ(via_fixed3(value, 8), printf_fixed3(value, 8)) << value;
        }
    }
    for (const double value : {9007199254740992.0, 9007199254740991.0, 4503599627370496.5, 4503599627370495.5,
                               -9007199254740991.0, 0.00048828125, -0.00048828125, 0.000500000000000001,
                               std::ldexp(1.0, -11), std::nextafter(std::ldexp(1.0, -11), 1.0),
                               std::ldexp(1.0, -10), 0.0004999999999999999, 0.0005000000000000001}) {
        EXPECT_EQ(via_fixed3(value, 0), printf_fixed3(value, 0)) << value;
    }
}

TEST(fast_format, fixed3_matches_printf_on_floats_widened_to_double) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> exponent(-20, 12);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    for (int i = 0; i < 100000; ++i) {
        const float value = mantissa(random) * std::pow(10.0f, static_cast<float>(exponent(random)));
        ASSERT_EQ(via_fixed3(static_cast<double>(value), 7), printf_fixed3(static_cast<double>(value), 7))
            << value;
    }
    // Every float on a grid of thousandths and its neighbours: values that
    // sit just off a tie after the widening.
    for (int k = -20000; k <= 20000; ++k) {
        const float base = static_cast<float>(k) / 2000.0f;
        for (const float value : {base, std::nextafter(base, -1e9f), std::nextafter(base, 1e9f)}) {
            ASSERT_EQ(via_fixed3(static_cast<double>(value), 8), printf_fixed3(static_cast<double>(value), 8))
                << value;
        }
    }
}

// Every value a height line's columns take from a stored code (the snr of
// both encodings, the auxiliary value, the noise in dB and a power), in every
// width around the one-copy limit of short fields, and the values on both
// sides of the one- and two-digit fields.
TEST(fast_format, fixed3_matches_printf_on_every_stored_code_in_every_width) {
    std::vector<double> values;
    for (int code = -32768; code <= 32767; ++code) {
        const double stored = code;
        const float snr = static_cast<float>(stored * static_cast<double>(0.01f));
        const float noise = static_cast<float>(std::pow(10.0, stored * 0.001));
        values.push_back(static_cast<double>(snr));
        values.push_back(static_cast<double>(static_cast<float>(stored * 0.1)));
        values.push_back(10.0 * std::log10(static_cast<double>(noise)));
        values.push_back(static_cast<double>(snr) + 10.0 * std::log10(64.0 * static_cast<double>(noise)));
    }
    for (int whole = 0; whole <= 1000; ++whole) {
        for (const double offset : {0.0, 0.0004999, 0.0005, 0.9994999, 0.9995, 0.99951}) {
            values.push_back(whole + offset);
            values.push_back(-(whole + offset));
        }
    }
    for (const double value : values) {
        for (const int width : {0, 5, 6, 7, 8, 15, 16, 17}) {
            ASSERT_EQ(via_fixed3(value, width), printf_fixed3(value, width)) << value << " width " << width;
        }
    }
}

// The shortcut for values whose significand ends in seven zero bits (every
// widened float) against the integer path, on floats spread over the whole
// range below 128, every float near each halfway point between thousandths,
// and doubles with seven trailing zero bits.
TEST(fast_format, short_exact_thousandths_is_the_integer_path_on_every_value_it_takes) {
    using kelvane::fast_format_detail::exact_thousandths;
    using kelvane::fast_format_detail::short_exact_thousandths;
    const auto check = [](double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        ASSERT_EQ(bits & 0x7f, 0u);
        ASSERT_EQ(short_exact_thousandths(value), exact_thousandths(bits)) << value;
    };
    const std::uint32_t below_128 = std::bit_cast<std::uint32_t>(128.0f);
    for (std::uint32_t b = 0; b < below_128; b += 101) {
        check(static_cast<double>(std::bit_cast<float>(b)));
        check(-static_cast<double>(std::bit_cast<float>(b)));
    }
    for (int k = 0; k < 128000; ++k) {
        float f = static_cast<float>((k + 0.5) / 1000.0);
        for (int step = 0; step < 4; ++step) f = std::nextafter(f, 0.0f);
        for (int step = 0; step < 9; ++step, f = std::nextafter(f, 1000.0f)) {
            check(static_cast<double>(f));
            check(-static_cast<double>(f));
        }
    }
    std::mt19937_64 random(11);
    for (int i = 0; i < 1000000; ++i) {
        const std::uint64_t exponent = 1000 + random() % 30;  // about 2^-23 to 2^6
        const std::uint64_t bits = (exponent << 52) | (random() & 0x000fffffffffff80ULL);
        check(std::bit_cast<double>(bits));
    }
    // Exact binary ties at the third decimal (odd multiples of 1/16), and a
    // fine binary grid.
    for (int k = 1; k < 2048; k += 2) check(k / 16.0);
    for (int k = 1; k < 256000; ++k) check(k / 2048.0);
}

// A short field is padded by one fixed-size store that may reach past the
// field's end, never past 16 bytes from its start nor past its room.
// The height lines' fields of 8 (a field of 7 after its separator) in one
// piece: when it takes a value, its 8 bytes are printf's "%8.3f" and
// " %7.3f" both; it takes every value below 99.9995 in magnitude, and leaves
// the bytes alone on the rest.
void check_short_fixed3_8(double value) {
    if (::testing::Test::HasFatalFailure()) {
        return;  // one fault reported, not a million
    }
    char out[16];
    std::memset(out, '#', sizeof out);
    const bool taken = kelvane::put_short_fixed3_8(out, value);
    const std::string eight = printf_fixed3(value, 8);
    if (taken) {
        ASSERT_EQ(std::string(out, 8), eight) << value;
        ASSERT_EQ(out[0], ' ') << value;
        ASSERT_EQ(std::string(out + 1, 7), printf_fixed3(value, 7)) << value;
        for (std::size_t k = 8; k < sizeof out; ++k) ASSERT_EQ(out[k], '#') << value;
    } else {
        for (const char c : out) ASSERT_EQ(c, '#') << value;
        ASSERT_TRUE(!std::isfinite(value) || std::fabs(value) >= 99.999) << value;
    }
    // The field worked out ahead holds the same answer and text, and the value bit for bit.
    const kelvane::fixed3_field field = kelvane::prepared_fixed3_field(value);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(field.value), std::bit_cast<std::uint64_t>(value));
    ASSERT_EQ(field.short_text, taken) << value;
    ASSERT_EQ(std::string(field.text.data(), 8), taken ? eight : std::string(8, ' ')) << value;
}

TEST(fast_format, short_fixed3_8_matches_printf_on_every_text_it_makes_and_the_values_between) {
    // Every thousandth below 100.5 of either sign, the exact binary ties
    // (odd multiples of 1/16 and 1/2048) and the neighbours of the decimal
    // ties on both sides, as doubles and as floats widened.
    for (int t = 0; t <= 100500; ++t) {
        for (const double sign : {1.0, -1.0}) {
            const double value = sign * t / 1000.0;
            const double tie = sign * (t + 0.5) / 1000.0;
            for (const double v : {value, tie, std::nextafter(tie, 0.0), std::nextafter(tie, 2.0 * tie)}) {
                check_short_fixed3_8(v);
                check_short_fixed3_8(static_cast<double>(static_cast<float>(v)));
                const float f = static_cast<float>(v);
                check_short_fixed3_8(static_cast<double>(std::nextafter(f, 0.0f)));
                check_short_fixed3_8(static_cast<double>(std::nextafter(f, 2.0f * f)));
            }
        }
    }
    for (int k = 1; k < 256000; ++k) {
        check_short_fixed3_8(k / 2048.0);
        check_short_fixed3_8(-k / 2048.0);
    }
    // Values whose thousandths, rounded to double, lie just inside and just
    // outside the distance from a halfway point at which the field leaves
    // the rounding in double for the integer path.
    for (int t = 0; t <= 100000; t += 7) {
        for (const double offset : {0x1p-22, 0x1p-21, 0x1p-20, 0x1.000002p-20, 0x0.fffffep-20, 0x1p-19, 0x1p-36}) {
            for (const double delta : {offset, -offset}) {
                const double value = (t + 0.5 + delta) / 1000.0;
                check_short_fixed3_8(value);
                check_short_fixed3_8(-value);
            }
        }
    }
    for (const double value : tie_and_boundary_values()) {
        check_short_fixed3_8(value);
    }
    // The noise in dB of every stored level and the powers made from it
    // with every stored snr, as the height lines' double columns hold them.
    for (int code = -32768; code <= 32767; ++code) {
        const double stored = code;
        const float noise = static_cast<float>(std::pow(10.0, stored * 0.001));
        const float snr = static_cast<float>((65535 - (code + 32768)) * static_cast<double>(0.01f) - 327.68);
        check_short_fixed3_8(10.0 * std::log10(static_cast<double>(noise)));
        for (const double pts : {64.0, 128.0, 256.0}) {
            check_short_fixed3_8(static_cast<double>(snr) + 10.0 * std::log10(pts * static_cast<double>(noise)));
        }
    }
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                               127.9999, 128.0, -128.0, 1e300, -1e300}) {
        check_short_fixed3_8(value);
    }
    // Doubles of every binary exponent that can reach it and past it.
    std::mt19937_64 random(11);
    for (std::uint64_t biased = 0; biased < 1040; ++biased) {
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t bits = (biased << 52) | (random() & ((std::uint64_t{1} << 52) - 1)) |
                                       ((random() & 1) << 63);
            check_short_fixed3_8(std::bit_cast<double>(bits));
        }
    }
}

// The float field of 8 against the double one on the float widened: the
// same answer, the same 8 bytes when taken and nothing written otherwise.
void check_short_float_fixed3_8(float value) {
    if (::testing::Test::HasFatalFailure()) {
        return;  // one fault reported, not a million
    }
    char from_float[16];
    char from_double[16];
    std::memset(from_float, '#', sizeof from_float);
    std::memset(from_double, '#', sizeof from_double);
    const bool taken = kelvane::put_short_float_fixed3_8(from_float, value);
    ASSERT_EQ(taken, kelvane::put_short_fixed3_8(from_double, static_cast<double>(value)))
        << std::bit_cast<std::uint32_t>(value);
    ASSERT_EQ(std::memcmp(from_float, from_double, sizeof from_float), 0) << std::bit_cast<std::uint32_t>(value);
}

TEST(fast_format, short_float_fixed3_8_is_the_double_field_on_every_float_it_can_meet) {
    // Floats below 128 in magnitude, where the field can take them, on a fine
    // stride through every exponent, with both signs.
    const std::uint32_t below_128 = std::bit_cast<std::uint32_t>(128.0f);
    for (std::uint32_t b = 0; b < below_128 + (1u << 23); b += 37) {
        check_short_float_fixed3_8(std::bit_cast<float>(b));
        check_short_float_fixed3_8(std::bit_cast<float>(b | 0x80000000u));
    }
    // Every float within 16 steps of each thousandth and of each halfway
    // point between thousandths up to 128, where the rounding and the
    // 99.9995 limit decide.
    for (int k = 0; k < 256000; ++k) {
        float f = static_cast<float>(k / 2000.0);
        for (int step = 0; step < 16; ++step) f = std::nextafter(f, 0.0f);
        for (int step = 0; step < 33; ++step, f = std::nextafter(f, 1000.0f)) {
            check_short_float_fixed3_8(f);
            check_short_float_fixed3_8(-f);
        }
    }
    // Every float with its low bits all 0 or all 1 (every exponent, both
    // signs, subnormals, infinities, NaNs), and every decoded snr and
    // auxiliary value.
    for (std::uint32_t high = 0; high < (1u << 16); ++high) {
        check_short_float_fixed3_8(std::bit_cast<float>(high << 16));
        check_short_float_fixed3_8(std::bit_cast<float>((high << 16) | 0xffffu));
    }
    for (int code = -32768; code <= 32767; ++code) {
        const double stored = code;
        check_short_float_fixed3_8(static_cast<float>(stored * static_cast<double>(0.01f)));
        check_short_float_fixed3_8(static_cast<float>(stored * 0.1));
        check_short_float_fixed3_8(static_cast<float>(code));
    }
}

TEST(fast_format, fixed3_writes_no_further_than_sixteen_bytes_or_the_field) {
    for (const double value : {0.0, -1.5, 12.25, -99.999, 123.456, 1e15, -1e300}) {
        for (const int width : {0, 7, 8, 16, 17, 30}) {
            char out[fixed_field_max + 64];
            std::memset(out, '#', sizeof out);
            const char* end = kelvane::put_fixed3(out, value, width);
            const auto written = static_cast<std::size_t>(end - out);
            const std::size_t reach = std::max<std::size_t>(written, 16);
            for (std::size_t k = reach; k < sizeof out; ++k) ASSERT_EQ(out[k], '#') << value << " width " << width;
        }
    }
}

TEST(fast_format, fixed3_prints_non_finite_values_as_printf_does) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        const char* text;
    } cases[] = {{inf, "inf"}, {-inf, "-inf"}, {nan, "nan"}, {-nan, "-nan"}, {std::log10(0.0), "-inf"},
                 {std::log10(-1.0), std::signbit(std::log10(-1.0)) ? "-nan" : "nan"}};
    for (const auto& c : cases) {
        for (const int width : {0, 3, 4, 7, 8}) {
            const std::string got = via_fixed3(c.value, width);
            EXPECT_EQ(got, printf_fixed3(c.value, width));
            const std::size_t len = std::strlen(c.text);
            EXPECT_EQ(got, std::string(width > static_cast<int>(len) ? width - len : 0, ' ') + c.text);
        }
    }
}

TEST(fast_format, integers_match_printf_in_every_width_and_at_the_extremes) {
    const std::int64_t values[] = {0,
                                   1,
                                   -1,
                                   7,
                                   -7,
                                   42,
                                   -42,
                                   999,
                                   -999,
                                   1000,
                                   40000,
                                   32767,
                                   -32768,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t value : values) {
        for (const int width : {0, 1, 2, 3, 4, 5, 12, 21}) {
            EXPECT_EQ(via_int(value, width), printf_int("%*lld", value, width)) << value << " width " << width;
            EXPECT_EQ(via_int_zero(value, width), printf_int("%0*lld", value, width))
                << value << " width " << width;
        }
    }
}

// Every value around the short integer path (0 to 9999 in widths up to 8)
// and past it, in every width up to 10; the blanks it may store past a field
// stay within 8 bytes of its start.
TEST(fast_format, integers_match_printf_on_every_small_value_in_every_small_width) {
    for (std::int64_t value = -10050; value <= 10050; ++value) {
        for (int width = 0; width <= 10; ++width) {
            char out[int_field_max + 64];
            std::memset(out, '#', sizeof out);
            const char* end = kelvane::put_int(out, value, width);
            ASSERT_EQ(std::string(static_cast<const char*>(out), end), printf_int("%*lld", value, width))
                << value << " width " << width;
            const auto reach = std::max<std::size_t>(static_cast<std::size_t>(end - out), 8);
            for (std::size_t k = reach; k < sizeof out; ++k) ASSERT_EQ(out[k], '#') << value << " width " << width;
        }
    }
}

TEST(fast_format, text_is_left_aligned_padded_and_never_cut) {
    const char* texts[] = {"", "a", "abc", "exactly-thirty-characters-long", "longer than the thirty character field"};
    for (const char* text : texts) {
        for (const int width : {0, 1, 5, 30, 40}) {
            char out[128];
            const std::string got(out, kelvane::put_text_left(out, text, width));
            char expected[128];
            const int n = std::snprintf(expected, sizeof expected, "%-*s", width, text);
            EXPECT_EQ(got, std::string(expected, static_cast<std::size_t>(n))) << text << " width " << width;
        }
    }
}

}  // namespace
