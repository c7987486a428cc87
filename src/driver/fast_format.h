// printf-exact number formatting without snprintf, for the output lines. Each
// function writes at out and returns the end of what it wrote; the caller
// provides room (fixed_field_max for a fixed-point field, int_field_max for an
// integer field). The exact rounding needs strict IEEE double arithmetic:
// platform/strict_float.h refuses the flags that would break it.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/strict_float.h"

KELVANE_STRICT_FLOAT_BEGIN

namespace kelvane {

// Enough for any double in %.3f (309 digits before the point) and padding.
inline constexpr int fixed_field_max = 352;
inline constexpr int int_field_max = 24;

// "%W.3f": right-aligned in width W; inf, -inf, nan and -nan as printf prints them.
// Blanks may be stored up to 16 bytes from out even past the field's end
// (inside the room); whatever the caller writes next covers them.
inline char* put_fixed3(char* out, double value, int width);
// "%8.3f" in exactly the 8 bytes at out, which equal " %7.3f" as well, when
// the value prints in at most 7 characters (below 99.9995 in magnitude);
// returns false, having written nothing, for every other value.
inline bool put_short_fixed3_8(char* out, double value);
// put_short_fixed3_8 of a float widened to double, with the same result for
// every float: the float's significand lets the rounding be done in double.
inline bool put_short_float_fixed3_8(char* out, float value);
// A "%8.3f" value together with its field of 8, worked out once, for a value
// that is printed many times: short_text is put_short_fixed3_8's answer and
// text the 8 bytes it wrote (blanks when it wrote none).
struct fixed3_field {
    double value;
    std::array<char, 8> text;
    bool short_text;
};
inline fixed3_field prepared_fixed3_field(double value);
// The same for every value; put_fixed3 itself takes the values of the height
// lines (below 100 in magnitude) on an inline path and the rest here.
char* put_fixed3_general(char* out, double value, int width);
// "%Wd" / "%Wld": right-aligned decimal in width W (0 for no padding). Blanks
// may be stored up to 8 bytes from out even past the field's end (inside the
// room), as for put_fixed3.
inline char* put_int(char* out, std::int64_t value, int width);
// The same for every value; put_int itself takes the small values of the
// first and mode lines on an inline path and the rest here.
char* put_int_general(char* out, std::int64_t value, int width);
// "%0Wd": zero-padded to width W, the sign before the zeros.
char* put_int_zero_padded(char* out, std::int64_t value, int width);
// "%-Ws": left-aligned text padded with blanks to width W, never cut.
char* put_text_left(char* out, const char* text, int width);

namespace fast_format_detail {

// Fields up to this long start with one fixed-size store of blanks.
inline constexpr int short_field = 16;

// "00" to "99", and ".000" to ".999": the digits go out in pairs and the
// decimals with their point in one piece.
inline constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();
inline constexpr std::array<char, 4000> point_decimals = [] {
    std::array<char, 4000> texts{};
    for (int k = 0; k < 1000; ++k) {
        texts[static_cast<std::size_t>(4 * k)] = '.';
        texts[static_cast<std::size_t>(4 * k + 1)] = static_cast<char>('0' + k / 100);
        texts[static_cast<std::size_t>(4 * k + 2)] = static_cast<char>('0' + k / 10 % 10);
        texts[static_cast<std::size_t>(4 * k + 3)] = static_cast<char>('0' + k % 10);
    }
    return texts;
}();

// The four characters before the point of a field of 8 holding at most 7,
// at 2 * whole + 1 for a negative value and at 2 * whole for the rest:
// "   0" and "  -0" to "  99" and " -99".
inline constexpr std::array<char, 800> signed_whole_texts = [] {
    std::array<char, 800> texts{};
    for (int k = 0; k < 200; ++k) {
        const int whole = k / 2;
        char* const text = texts.data() + 4 * k;
        text[0] = text[1] = text[2] = ' ';
        text[3] = static_cast<char>('0' + whole % 10);
        int first = 3;
        if (whole >= 10) {
            text[2] = static_cast<char>('0' + whole / 10);
            first = 2;
        }
        if (k % 2 == 1) {
            text[first - 1] = '-';
        }
    }
    return texts;
}();

// value * 1000 rounded half to even on the exact binary value, as printf
// rounds, for biased exponents below 1075 (magnitudes below 2^53): value =
// m * 2^-shift, so value * 1000 is m * 1000 / 2^shift, and m * 1000 < 2^63
// fits. Adding half less one, and one more when the truncated quotient is
// odd, carries into the quotient exactly when the remainder rounds it up.
inline std::uint64_t exact_thousandths(std::uint64_t bits) {
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t mantissa = biased_exponent == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;  // 1 and up
    if (shift >= 64) {
        return 0;  // below 2^-11: less than half a thousandth, so 0.000
    }
    const std::uint64_t scaled = mantissa * 1000;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return (scaled + (half - 1) + ((scaled >> shift) & 1)) >> shift;
}

// The same for a value whose significand ends in at least seven zero bits,
// every float widened to double among them: value * 1000 (value * 125 * 8)
// is then exact, and adding and taking away 1.5 * 2^52 rounds it to an
// integer half to even, as the default rounding does every sum. Magnitudes
// below 128 only.
inline constexpr double round_to_integer = 6755399441055744.0;  // 1.5 * 2^52

inline std::uint64_t short_exact_thousandths(double value) {
    const double rounded = (std::fabs(value) * 1000.0 + round_to_integer) - round_to_integer;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded));
}

}  // namespace fast_format_detail

inline char* put_fixed3(char* out, double value, int width) {
    using namespace fast_format_detail;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Magnitudes below 128 (biased exponent below 1030), so the quotient of
    // thousandths by 1000 is small; the general path takes the rest.
    if (((bits >> 52) & 0x7ff) < 1030 && width <= short_field) {
        const std::uint64_t thousandths = (bits & 0x7f) == 0 ? short_exact_thousandths(value) : exact_thousandths(bits);
        const auto whole = static_cast<std::uint32_t>(thousandths / 1000);
        if (whole < 100) {
            // One or two digits before the point: which, and the sign, vary
            // from field to field, so they are chosen without branches.
            const auto decimals = static_cast<std::size_t>(thousandths - std::uint64_t{1000} * whole);
            const bool negative = (bits >> 63) != 0;  // printf keeps the sign of -0.0 and of tiny negatives
            const bool two_digits = whole >= 10;
            const int length = (negative ? 1 : 0) + (two_digits ? 2 : 1) + 4;
            // At most 7 characters: in the height lines' widths of 7 and 8
            // the field's end is fixed, and so is every store below.
            const int n = width >= 7 ? width : (length > width ? length : width);
            std::memset(out, ' ', short_field);
            char* const end = out + n;
            std::memcpy(end - 4, point_decimals.data() + 4 * decimals, 4);
            const auto tens = static_cast<unsigned>(digit_pairs[2 * whole]);
            const auto ones = static_cast<unsigned>(digit_pairs[2 * whole + 1]);
            const unsigned two = 0u - static_cast<unsigned>(two_digits);  // all ones or 0
            const unsigned minus = 0u - static_cast<unsigned>(negative);  // all ones or 0
            const unsigned lead = (tens & two) | (ones & ~two);
            end[-5] = static_cast<char>(ones);
            end[-5 - static_cast<int>(two_digits)] = static_cast<char>(lead);
            // The leading character again, or the sign before it.
            end[-length] = static_cast<char>((static_cast<unsigned>('-') & minus) | (lead & ~minus));
            return end;
        }
    }
    return put_fixed3_general(out, value, width);
}

inline bool put_short_fixed3_8(char* out, double value) {
    using namespace fast_format_detail;
    // At 99999.75 thousandths and more (and for inf and nan) the value
    // needs 8 characters or more.
    const double scaled = std::fabs(value) * 1000.0;
    if (!(scaled < 99999.75)) {
        return false;
    }
    // scaled is the exact thousandths rounded to double, less than 2^-37
    // away (half a unit in the last place below 2^17). Rounded half to even
    // by adding and taking away 1.5 * 2^52, it gives the exact thousandths'
    // rounding unless it lies within that distance of a halfway point; a
    // value within 2^-20 of one takes the integer path instead.
    constexpr double near_half = 0.5 - 0x1p-20;
    const double rounded = (scaled + round_to_integer) - round_to_integer;
    auto thousandths = static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
    if (std::fabs(scaled - rounded) > near_half) {
        thousandths = static_cast<std::uint32_t>(exact_thousandths(std::bit_cast<std::uint64_t>(value)));
    }
    if (thousandths > 99999) {
        return false;
    }
    const std::uint32_t whole = thousandths / 1000;
    // 64-bit indices, which the loads below scale as they address.
    const std::size_t decimals = thousandths - 1000 * whole;
    // printf keeps the sign of -0.0 and of tiny negatives.
    const std::size_t signed_whole = 2 * std::size_t{whole} + (std::bit_cast<std::uint64_t>(value) >> 63);
    std::memcpy(out, signed_whole_texts.data() + 4 * signed_whole, 4);
    std::memcpy(out + 4, point_decimals.data() + 4 * decimals, 4);
    return true;
}

inline bool put_short_float_fixed3_8(char* out, float value) {
    using namespace fast_format_detail;
    // |value| * 1000 is exact in double (24 significant bits times 125 * 8),
    // and below 99999.5 it rounds to at most 99999 thousandths, so to at most
    // 7 characters; the comparison fails for inf and nan too.
    const double scaled = std::fabs(static_cast<double>(value)) * 1000.0;
    if (!(scaled < 99999.5)) {
        return false;
    }
    // Adding and taking away 1.5 * 2^52 rounds half to even, as printf does.
    const auto thousandths =
        static_cast<std::uint32_t>(static_cast<std::int32_t>((scaled + round_to_integer) - round_to_integer));
    const std::uint32_t whole = thousandths / 1000;
    // 64-bit indices, which the loads below scale as they address.
    const std::size_t decimals = thousandths - 1000 * whole;
    // printf keeps the sign of -0.0 and of tiny negatives.
    const std::size_t signed_whole = 2 * std::size_t{whole} + (std::bit_cast<std::uint32_t>(value) >> 31);
    std::memcpy(out, signed_whole_texts.data() + 4 * signed_whole, 4);
    std::memcpy(out + 4, point_decimals.data() + 4 * decimals, 4);
    return true;
}

inline char* put_int(char* out, std::int64_t value, int width) {
    using namespace fast_format_detail;
    // The fields of the first and mode lines: small values in small widths,
    // written straight into place after one store of blanks.
    if (value >= 0 && value < 10000 && width <= 8) {
        const auto v = static_cast<std::uint32_t>(value);
        const int length = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
        char* const end = out + (length > width ? length : width);
        std::memset(out, ' ', 8);
        const std::size_t high = v / 100;
        const std::size_t low = v - 100 * high;
        if (length >= 2) {
            std::memcpy(end - 2, digit_pairs.data() + 2 * low, 2);
        } else {
            end[-1] = static_cast<char>('0' + v);
        }
        if (length == 4) {
            std::memcpy(end - 4, digit_pairs.data() + 2 * high, 2);
        } else if (length == 3) {
            end[-3] = static_cast<char>('0' + high);
        }
        return end;
    }
    return put_int_general(out, value, width);
}

inline fixed3_field prepared_fixed3_field(double value) {
    fixed3_field field{value, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, false};
    field.short_text = put_short_fixed3_8(field.text.data(), value);
    return field;
}

}  // namespace kelvane

KELVANE_STRICT_FLOAT_END
