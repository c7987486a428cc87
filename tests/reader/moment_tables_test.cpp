// The tables of the moment decoder must give, for every code, the very bits
// of the expression the decoder used before them, on the first use of a code
// (when the entry is filled) and on every use after.
#include "reader/internal/moment_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The decoder's expressions as they were written inline, before the tables.
float direct_full_level(std::int16_t code) {
    const double stored = code;
    return static_cast<float>(std::pow(10.0, stored * 0.001));
}
float direct_compact_level(std::int8_t code) { return static_cast<float>(std::pow(10.0, code * 0.1)); }
double direct_full_snr_factor(std::int16_t code) {
    const double stored = code;
    const float snr = static_cast<float>(stored * static_cast<double>(0.01f));
    return std::pow(10.0, static_cast<double>(snr) * 0.1);
}
double direct_compact_snr_factor(std::int8_t code) {
    const float snr = static_cast<float>(code);
    return std::pow(10.0, static_cast<double>(snr) * 0.1);
}

TEST(moment_tables, every_full_code_gives_the_direct_level_and_snr_factor_on_first_and_later_use) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int value = -32768; value <= 32767; ++value) {
            const auto code = static_cast<std::int16_t>(value);
            ASSERT_EQ(bits(kelvane::full_level(code)), bits(direct_full_level(code))) << code << " pass " << pass;
            ASSERT_EQ(bits(kelvane::full_snr_factor(code)), bits(direct_full_snr_factor(code)))
                << code << " pass " << pass;
            // 0 marks an entry not yet filled, so no real value may be 0.
            ASSERT_NE(direct_full_level(code), 0.0f) << code;
            ASSERT_NE(direct_full_snr_factor(code), 0.0) << code;
        }
    }
}

TEST(moment_tables, every_compact_code_gives_the_direct_level_and_snr_factor_on_first_and_later_use) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int value = -128; value <= 127; ++value) {
            const auto code = static_cast<std::int8_t>(value);
            ASSERT_EQ(bits(kelvane::compact_level(code)), bits(direct_compact_level(code))) << value;
            ASSERT_EQ(bits(kelvane::compact_snr_factor(code)), bits(direct_compact_snr_factor(code))) << value;
            ASSERT_NE(direct_compact_level(code), 0.0f) << value;
            ASSERT_NE(direct_compact_snr_factor(code), 0.0) << value;
        }
    }
}

// The decoded snr of both encodings, which the snr factor is taken of.
TEST(moment_tables, decoded_snr_of_every_code_is_the_direct_one) {
    for (int value = -32768; value <= 32767; ++value) {
        const auto code = static_cast<std::int16_t>(value);
        const double stored = code;
        ASSERT_EQ(bits(kelvane::snr_of_full_code(code)), bits(static_cast<float>(stored * static_cast<double>(0.01f))));
    }
    for (int value = -128; value <= 127; ++value) {
        ASSERT_EQ(bits(kelvane::snr_of_compact_code(static_cast<std::int8_t>(value))), bits(static_cast<float>(value)));
    }
}

}  // namespace
