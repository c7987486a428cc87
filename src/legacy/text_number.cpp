#include "legacy/text_number.h"

#include <charconv>
#include <limits>

namespace kelvane {

namespace {

bool ends_field(std::string_view field, const char* end) {
    return end == field.data() + field.size();
}

// What follows "1.#" in a Windows runtime's forms: INF is infinity, IND
// (indeterminate), QNAN and SNAN are NaN; trailing digits are the padding
// the precision asked for.
std::optional<double> windows_non_finite(std::string_view field) {
    bool negative = false;
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    if (!field.starts_with("1.#")) return std::nullopt;
    field.remove_prefix(3);
    double value = 0.0;
    if (field.starts_with("INF")) {
        value = std::numeric_limits<double>::infinity();
        field.remove_prefix(3);
    } else if (field.starts_with("IND")) {
        value = std::numeric_limits<double>::quiet_NaN();
        field.remove_prefix(3);
    } else if (field.starts_with("QNAN") || field.starts_with("SNAN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        field.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    for (const char c : field)
        if (c < '0' || c > '9') return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::optional<std::int32_t> parse_whole_number(std::string_view field) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || !ends_field(field, end) || field.empty()) return std::nullopt;
    return value;
}

std::optional<double> parse_any_column_number(std::string_view field) {
    if (field.empty()) return std::nullopt;
    const char* first = field.data();
    // from_chars takes no plus sign; a runtime may print one.
    if (*first == '+' && field.size() > 1 && field[1] != '-') ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, field.data() + field.size(), value);
    if (error == std::errc() && ends_field(field, end)) return value;
    // A value too large or too small for a double still reads, as infinity
    // or zero with its sign.
    if (error == std::errc::result_out_of_range && ends_field(field, end)) {
        const bool negative = *first == '-';
        bool tiny = false;
        for (const char* c = first; c != end; ++c)
            if (*c == 'e' || *c == 'E') tiny = c + 1 != end && c[1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    if (field.find('#') != std::string_view::npos) return windows_non_finite(field);
    return std::nullopt;
}

}  // namespace kelvane
