// The tables live for the process; the pages of codes a file never uses are
// never touched.
#include "reader/moment_tables.h"

namespace kelvane::moment_tables_detail {

std::array<float, 65536> full_levels{};
std::array<float, 256> compact_levels{};
std::array<double, 65536> full_snr_factors{};
std::array<double, 256> compact_snr_factors{};

float fill_full_level(std::int16_t code) {
    return full_levels[static_cast<std::uint16_t>(code)] = level_of_full_code(code);
}

float fill_compact_level(std::int8_t code) {
    return compact_levels[static_cast<std::uint8_t>(code)] = level_of_compact_code(code);
}

double fill_full_snr_factor(std::int16_t code) {
    return full_snr_factors[static_cast<std::uint16_t>(code)] = snr_factor_of(snr_of_full_code(code));
}

double fill_compact_snr_factor(std::int8_t code) {
    return compact_snr_factors[static_cast<std::uint8_t>(code)] = snr_factor_of(snr_of_compact_code(code));
}

}  // namespace kelvane::moment_tables_detail
