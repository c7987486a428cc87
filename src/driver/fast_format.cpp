#include "driver/fast_format.h"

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

}  // namespace

char* put_fixed3(char* out, double value, int width) {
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
