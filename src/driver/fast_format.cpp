#include "driver/fast_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kelvane {

namespace {

char* put_blanks(char* out, int count) {
    if (count > 0) {
        std::memset(out, ' ', static_cast<std::size_t>(count));
        out += count;
    }
    return out;
}

// Right-aligns the len characters at text in width, as printf does without flags.
char* put_right(char* out, const char* text, int len, int width) {
    out = put_blanks(out, width - len);
    std::memcpy(out, text, static_cast<std::size_t>(len));
    return out + len;
}

// "%.3f" of a finite value below 2^53 in magnitude, by integer arithmetic on
// the exact binary value: value = m * 2^e with e < 0, so value * 1000 is
// m * 1000 / 2^-e, and m * 1000 < 2^63 fits. The quotient is rounded half to
// even on the exact remainder, as printf rounds. Returns the length written,
// or 0 when the value is outside this range.
int format_fixed3_exact(char* digits, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent >= 1075) {
        return 0;
    }
    const std::uint64_t mantissa = biased_exponent == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;  // 1 and up
    const std::uint64_t scaled = mantissa * 1000;
    std::uint64_t thousandths = 0;
    if (shift < 64) {
        thousandths = scaled >> shift;
        const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (remainder > half || (remainder == half && (thousandths & 1) != 0)) {
            ++thousandths;
        }
    }
    // else: below 2^-11, less than half a thousandth, so it prints as 0.000.

    char* out = digits;
    if ((bits >> 63) != 0) {
        *out++ = '-';  // printf keeps the sign of -0.0 and of tiny negatives
    }
    out = std::to_chars(out, out + int_field_max, thousandths / 1000).ptr;
    const auto decimals = static_cast<unsigned>(thousandths % 1000);
    out[0] = '.';
    out[1] = static_cast<char>('0' + decimals / 100);
    out[2] = static_cast<char>('0' + decimals / 10 % 10);
    out[3] = static_cast<char>('0' + decimals % 10);
    return static_cast<int>(out + 4 - digits);
}

}  // namespace

char* put_fixed3(char* out, double value, int width) {
    if (!std::isfinite(value)) {
        // printf prints the sign of a NaN too, taken from its sign bit.
        const bool negative = std::signbit(value);
        const char* text = std::isnan(value) ? (negative ? "-nan" : "nan") : (negative ? "-inf" : "inf");
        return put_right(out, text, static_cast<int>(std::strlen(text)), width);
    }
    char digits[fixed_field_max];
    if (const int length = format_fixed3_exact(digits, value); length != 0) {
        return put_right(out, digits, length, width);
    }
    // Larger values: to_chars rounds the exact binary value (ties to even),
    // the same digits that printf's "%.3f" gives.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return put_right(out, digits, static_cast<int>(result.ptr - digits), width);
}

char* put_int(char* out, std::int64_t value, int width) {
    char digits[int_field_max];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return put_right(out, digits, static_cast<int>(result.ptr - digits), width);
}

char* put_int_zero_padded(char* out, std::int64_t value, int width) {
    char digits[int_field_max];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const char* first = digits;
    int len = static_cast<int>(result.ptr - digits);
    if (*first == '-') {
        *out++ = '-';
        ++first;
        --len;
        --width;
    }
    const int zeros = width - len;
    if (zeros > 0) {
        std::memset(out, '0', static_cast<std::size_t>(zeros));
        out += zeros;
    }
    std::memcpy(out, first, static_cast<std::size_t>(len));
    return out + len;
}

char* put_text_left(char* out, const char* text, int width) {
    const std::size_t len = std::strlen(text);
    std::memcpy(out, text, len);
    out += len;
    if (width > 0 && len < static_cast<std::size_t>(width)) {
        out = put_blanks(out, width - static_cast<int>(len));
    }
    return out;
}

}  // namespace kelvane
