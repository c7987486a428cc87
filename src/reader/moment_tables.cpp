// Every value these tables hold is a positive power of ten of at least
// 10^-32.768 (far above the smallest float), so 0 can mark an entry not yet
// worked out. The tables live for the process; the pages of codes a file
// never uses are never touched.
#include "reader/moment_tables.h"

#include <array>
#include <cstddef>

namespace kelvane {

namespace {

std::array<float, 65536> full_levels{};
std::array<float, 256> compact_levels{};
std::array<double, 65536> full_snr_factors{};
std::array<double, 256> compact_snr_factors{};

std::size_t index_of(std::int16_t code) { return static_cast<std::uint16_t>(code); }
std::size_t index_of(std::int8_t code) { return static_cast<std::uint8_t>(code); }

}  // namespace

float full_level(std::int16_t code) {
    float& entry = full_levels[index_of(code)];
    if (entry == 0.0f) entry = level_of_full_code(code);
    return entry;
}

float compact_level(std::int8_t code) {
    float& entry = compact_levels[index_of(code)];
    if (entry == 0.0f) entry = level_of_compact_code(code);
    return entry;
}

double full_snr_factor(std::int16_t code) {
    double& entry = full_snr_factors[index_of(code)];
    if (entry == 0.0) entry = snr_factor_of(snr_of_full_code(code));
    return entry;
}

double compact_snr_factor(std::int8_t code) {
    double& entry = compact_snr_factors[index_of(code)];
    if (entry == 0.0) entry = snr_factor_of(snr_of_compact_code(code));
    return entry;
}

}  // namespace kelvane
