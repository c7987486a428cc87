// The tables live for the process and serve every reader: they hold nothing
// but what the decoder's expressions give for a code. The pages of codes a
// file never uses are never touched.
#include "reader/internal/moment_tables.h"

#include "platform/strict_float.h"

KELVANE_STRICT_FLOAT_BEGIN
namespace kelvane::moment_tables_detail {

code_tables tables{};

float fill_full_level(std::int16_t code) {
    return tables.full_levels[static_cast<std::uint16_t>(code)] = level_of_full_code(code);
}

float fill_compact_level(std::int8_t code) {
    return tables.compact_levels[static_cast<std::uint8_t>(code)] = level_of_compact_code(code);
}

double fill_full_snr_factor(std::int16_t code) {
    return tables.full_snr_factors[static_cast<std::uint16_t>(code)] = snr_factor_of(snr_of_full_code(code));
}

double fill_compact_snr_factor(std::int8_t code) {
    return tables.compact_snr_factors[static_cast<std::uint8_t>(code)] = snr_factor_of(snr_of_compact_code(code));
}

}  // namespace kelvane::moment_tables_detail
KELVANE_STRICT_FLOAT_END
