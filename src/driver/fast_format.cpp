#include "driver/fast_format.h"

#include <array>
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

// Thousandths of a finite value below 2^53 in magnitude, by integer
// arithmetic on the exact binary value: value = m * 2^e with e < 0, so value *
// 1000 is m * 1000 / 2^-e, and m * 1000 < 2^63 fits. The quotient is rounded
// half to even on the exact remainder, as printf rounds. False when the value
// is outside this range.
bool exact_thousandths(std::uint64_t bits, std::uint64_t& thousandths) {
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent >= 1075) {
        return false;
    }
    const std::uint64_t mantissa = biased_exponent == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;  // 1 and up
    const std::uint64_t scaled = mantissa * 1000;
    thousandths = 0;
    if (shift < 64) {
        thousandths = scaled >> shift;
        const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        // Without branches: which way a value rounds is as good as random.
        const bool up = (remainder > half) | ((remainder == half) & ((thousandths & 1) != 0));
        thousandths += static_cast<std::uint64_t>(up);
    }
    // else: below 2^-11, less than half a thousandth, so it prints as 0.000.
    return true;
}

// Fields up to this long start with one fixed-size store of blanks.
constexpr int short_field = 16;

// "00" to "99", and ".000" to ".999": the digits go out in pairs and the
// decimals with their point in one piece.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();
constexpr std::array<char, 4000> point_decimals = [] {
    std::array<char, 4000> texts{};
    for (int k = 0; k < 1000; ++k) {
        texts[static_cast<std::size_t>(4 * k)] = '.';
        texts[static_cast<std::size_t>(4 * k + 1)] = static_cast<char>('0' + k / 100);
        texts[static_cast<std::size_t>(4 * k + 2)] = static_cast<char>('0' + k / 10 % 10);
        texts[static_cast<std::size_t>(4 * k + 3)] = static_cast<char>('0' + k % 10);
    }
    return texts;
}();

int decimal_digits(std::uint64_t value) {
    int digits = 1;
    for (std::uint64_t bound = 10; digits < 20 && value >= bound; bound *= 10) {
        ++digits;
    }
    return digits;
}

// The field right-aligned in width, each character stored once at its
// place: the length is known before the first character is written, so the
// digits go straight to the output, last decimal first. A short field gets
// its padding from one fixed-size store of blanks; the blanks it puts past
// the field's end land in the caller's room (fixed_field_max) and are
// written over by what follows.
char* put_exact_fixed3(char* out, std::uint64_t thousandths, bool negative, int width) {
    std::uint64_t whole = thousandths / 1000;
    const auto decimals = static_cast<std::size_t>(thousandths % 1000);
    if (whole < 100 && width <= short_field) {
        // The values of the height lines: one or two digits before the
        // point. Which of them, and the sign, vary from field to field, so
        // they are chosen without branches.
        const bool two_digits = whole >= 10;
        const int length = (negative ? 1 : 0) + (two_digits ? 2 : 1) + 4;
        const int n = length > width ? length : width;
        std::memset(out, ' ', short_field);
        char* const end = out + n;
        std::memcpy(end - 4, point_decimals.data() + 4 * decimals, 4);
        const auto tens = static_cast<unsigned>(digit_pairs[2 * whole]);
        const auto ones = static_cast<unsigned>(digit_pairs[2 * whole + 1]);
        const unsigned two = 0u - static_cast<unsigned>(two_digits);     // all ones or 0
        const unsigned minus = 0u - static_cast<unsigned>(negative);     // all ones or 0
        const unsigned lead = (tens & two) | (ones & ~two);
        end[-5] = static_cast<char>(ones);
        end[-5 - static_cast<int>(two_digits)] = static_cast<char>(lead);
        // The leading character again, or the sign before it.
        end[-length] = static_cast<char>((static_cast<unsigned>('-') & minus) | (lead & ~minus));
        return end;
    }
    const int length = (negative ? 1 : 0) + decimal_digits(whole) + 4;
    const int n = length > width ? length : width;
    if (n <= short_field) {
        std::memset(out, ' ', short_field);
    } else {
        put_blanks(out, n - length);
    }
    char* const end = out + n;
    std::memcpy(end - 4, point_decimals.data() + 4 * decimals, 4);
    char* first = end - 4;
    while (whole >= 100) {
        const std::uint64_t rest = whole / 100;
        first -= 2;
        std::memcpy(first, digit_pairs.data() + 2 * (whole - 100 * rest), 2);
        whole = rest;
    }
    if (whole >= 10) {
        first -= 2;
        std::memcpy(first, digit_pairs.data() + 2 * whole, 2);
    } else {
        *--first = static_cast<char>('0' + whole);
    }
    if (negative) {
        *--first = '-';  // printf keeps the sign of -0.0 and of tiny negatives
    }
    return end;
}

// Values the integer path does not take: inf, nan and magnitudes of 2^53
// and more.
char* put_other_fixed3(char* out, double value, int width) {
    if (!std::isfinite(value)) {
        // printf prints the sign of a NaN too, taken from its sign bit.
        const bool negative = std::signbit(value);
        const char* text = std::isnan(value) ? (negative ? "-nan" : "nan") : (negative ? "-inf" : "inf");
        return put_right(out, text, static_cast<int>(std::strlen(text)), width);
    }
    char digits[fixed_field_max];
    // to_chars rounds the exact binary value (ties to even), the same digits
    // that printf's "%.3f" gives.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return put_right(out, digits, static_cast<int>(result.ptr - digits), width);
}

}  // namespace

char* put_fixed3(char* out, double value, int width) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (std::uint64_t thousandths = 0; exact_thousandths(bits, thousandths)) {
        return put_exact_fixed3(out, thousandths, (bits >> 63) != 0, width);
    }
    return put_other_fixed3(out, value, width);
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
