// The moment decoder's values that come from pow of a stored code. A code
// has only 256 or 65,536 values, and a day's file repeats the same few
// hundred of them millions of times, so each value is worked out once, on
// its code's first use, with the decoder's own expression, and looked up
// after that.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/strict_float.h"

KELVANE_STRICT_FLOAT_BEGIN
namespace kelvane {

// The decoder's expressions. The tables hold exactly what these return; the
// factor on the full encoding's snr is the nearest single-precision value,
// widened, as everywhere in the decoder.
inline float level_of_full_code(std::int16_t code) {
    const double stored = code;
    return static_cast<float>(std::pow(10.0, stored * 0.001));
}
inline float level_of_compact_code(std::int8_t code) { return static_cast<float>(std::pow(10.0, code * 0.1)); }
inline float snr_of_full_code(std::int16_t code) {
    const double stored = code;
    return static_cast<float>(stored * static_cast<double>(0.01f));
}
inline float snr_of_compact_code(std::int8_t code) { return static_cast<float>(code); }
// The first factor of an item's power: 10^(snr / 10) of the decoded snr.
inline double snr_factor_of(float snr) { return std::pow(10.0, static_cast<double>(snr) * 0.1); }

namespace moment_tables_detail {

// The tables, filled on a code's first use. Every value they hold is a
// positive power of ten of at least 10^-32.768 (far above the smallest
// float), so 0 marks an entry not yet worked out. They are one object, so
// that a decoding loop reaches all of them from one address it keeps in a
// register.
struct code_tables {
    std::array<float, 65536> full_levels;
    std::array<float, 256> compact_levels;
    std::array<double, 65536> full_snr_factors;
    std::array<double, 256> compact_snr_factors;
};
extern code_tables tables;

float fill_full_level(std::int16_t code);
float fill_compact_level(std::int8_t code);
double fill_full_snr_factor(std::int16_t code);
double fill_compact_snr_factor(std::int8_t code);

// The entry of a code, worked out by fill on the code's first use. An entry
// not yet worked out is +0.0, all bits 0; the test is made on the bits.
template <typename Value, std::size_t N, typename Code>
inline Value look_up(const std::array<Value, N>& table, Code code, Value (*fill)(Code)) {
    using bits_type = std::conditional_t<sizeof(Value) == 4, std::uint32_t, std::uint64_t>;
    const Value entry = table[static_cast<std::make_unsigned_t<Code>>(code)];
    return std::bit_cast<bits_type>(entry) != 0 ? entry : fill(code);
}

}  // namespace moment_tables_detail

// Noise and dc power of the full encoding (10^(code / 1000)), and noise of
// the compact encoding (10^(code / 10)).
inline float full_level(std::int16_t code) {
    using namespace moment_tables_detail;
    return look_up(tables.full_levels, code, fill_full_level);
}
inline float compact_level(std::int8_t code) {
    using namespace moment_tables_detail;
    return look_up(tables.compact_levels, code, fill_compact_level);
}
// snr_factor_of(snr_of_full_code(code)) and snr_factor_of(snr_of_compact_code(code)).
inline double full_snr_factor(std::int16_t code) {
    using namespace moment_tables_detail;
    return look_up(tables.full_snr_factors, code, fill_full_snr_factor);
}
inline double compact_snr_factor(std::int8_t code) {
    using namespace moment_tables_detail;
    return look_up(tables.compact_snr_factors, code, fill_compact_snr_factor);
}

}  // namespace kelvane
KELVANE_STRICT_FLOAT_END
