// The moment decoder's values that come from pow of a stored code. A code
// has only 256 or 65,536 values, and a day's file repeats the same few
// hundred of them millions of times, so each value is worked out once, on
// its code's first use, with the decoder's own expression, and looked up
// after that.
#pragma once

#include <cmath>
#include <cstdint>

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

// Noise and dc power of the full encoding (10^(code / 1000)), and noise of
// the compact encoding (10^(code / 10)).
float full_level(std::int16_t code);
float compact_level(std::int8_t code);
// snr_factor_of(snr_of_full_code(code)) and snr_factor_of(snr_of_compact_code(code)).
double full_snr_factor(std::int16_t code);
double compact_snr_factor(std::int8_t code);

}  // namespace kelvane
