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

using namespace fast_format_detail;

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

char* put_fixed3_general(char* out, double value, int width) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (((bits >> 52) & 0x7ff) < 1075) {
        return put_exact_fixed3(out, exact_thousandths(bits), (bits >> 63) != 0, width);
    }
    return put_other_fixed3(out, value, width);
}

char* put_int_general(char* out, std::int64_t value, int width) {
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
