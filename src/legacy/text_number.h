// The numbers of the text files' fields: whole numbers, and the fixed-point
// columns of the height lines with every form a C runtime prints for a
// value that is not finite ("nan", "-nan", "inf", "-inf", and the older
// Windows runtimes' "1.#INF00", "-1.#IND00", "1.#QNAN0").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

// A whole number in decimal, with an optional minus sign, nothing else in
// the field; empty when the field is not one or does not fit 32 bits.
std::optional<std::int32_t> parse_whole_number(std::string_view field);

// A number in fixed or exponent notation, or one of the non-finite forms,
// nothing else in the field; empty when the field is not one.
inline std::optional<double> parse_column_number(std::string_view field);

// Every form parse_column_number reads; it takes the fixed-point form the
// converter prints itself, inline, as every height line has five of them.
std::optional<double> parse_any_column_number(std::string_view field);

// The converter's fixed-point form, "-123.456": the digits as one whole
// number over a power of ten. Both are exact in a double while there are
// at most 15 digits, and the one division rounds correctly, so the value is
// the one a full decimal conversion gives. Nothing for any other form.
inline std::optional<double> parse_fixed_point(std::string_view field) {
    static constexpr double powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* at = field.data();
    const char* const end = at + field.size();
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    std::uint64_t digits = 0;
    int count = 0;
    const char* point = nullptr;
    for (; at != end; ++at) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*at)) - unsigned{'0'};
        if (digit <= 9) {
            digits = digits * 10 + digit;
            ++count;
        } else if (*at == '.' && point == nullptr) {
            point = at;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || count > 15) return std::nullopt;
    const double value =
        static_cast<double>(digits) / powers[point == nullptr ? 0 : static_cast<std::size_t>(end - point - 1)];
    return negative ? -value : value;
}

inline std::optional<double> parse_column_number(std::string_view field) {
    if (const auto value = parse_fixed_point(field)) return value;
    return parse_any_column_number(field);
}

}  // namespace kelvane
