// Built by strict_float_test.cmake with compiler flags that strict_float.h
// lets through, and run: the fields of the height lines must still be what
// snprintf prints. Prints "exact" or the first value that differs, then
// "regrouped" when the flags let the compiler fold this file's own copy of
// the rounding by 1.5 * 2^52 (so a case whose flags change nothing is told
// apart from one whose flags the header withstood) or "kept".
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "driver/fast_format.h"

namespace {

std::string printf_field(double value) {
    char out[kelvane::fixed_field_max + 64];
    const int n = std::snprintf(out, sizeof out, "%8.3f", value);
    return std::string(out, static_cast<std::size_t>(n));
}

// The three paths the height lines' values take: the short double field, the
// short float field and put_fixed3's inline path.
bool formats_as_printf(double value) {
    const std::string expected = printf_field(value);
    char out[kelvane::fixed_field_max + 64];
    if (std::string(out, kelvane::put_fixed3(out, value, 8)) != expected) {
        return false;
    }
    if (kelvane::put_short_fixed3_8(out, value) && std::string(out, 8) != expected) {
        return false;
    }
    const auto narrow = static_cast<float>(value);
    if (kelvane::put_short_float_fixed3_8(out, narrow) &&
        std::string(out, 8) != printf_field(static_cast<double>(narrow))) {
        return false;
    }
    return true;
}

// The rounding fast_format.h does, written here outside its strict region.
double thousandths_rounded_here(double value) {
    const double round_to_integer = 6755399441055744.0;  // 1.5 * 2^52
    return (value * 1000.0 + round_to_integer) - round_to_integer;
}

}  // namespace

int main(int argc, char** argv) {
    // The value comes from the command line, so no constant folding decides.
    const double half_thousandths = argc > 1 ? std::strtod(argv[1], nullptr) : 0.0125;
    // Multiples of half a thousandth below 100 in magnitude (ties and the
    // values between them, every seventh, so that each last digit comes
    // round) with their neighbours on both sides.
    for (int k = -200000; k <= 200000; k += 7) {
        const double value = k / 2000.0;
        for (const double v : {value, std::nextafter(value, -1e9), std::nextafter(value, 1e9),
                               static_cast<double>(static_cast<float>(value))}) {
            if (!formats_as_printf(v)) {
                std::printf("differs at %.17g: %s\n", v, printf_field(v).c_str());
                return 0;
            }
        }
    }
    for (const double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 1e300, -0.0}) {
        if (!formats_as_printf(v)) {
            std::printf("differs at %.17g: %s\n", v, printf_field(v).c_str());
            return 0;
        }
    }
    std::printf("exact\n");
    const double here = thousandths_rounded_here(half_thousandths);
    std::printf("%s\n", here == half_thousandths * 1000.0 ? "regrouped" : "kept");
    return 0;
}
