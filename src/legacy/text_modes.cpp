/*
 * Reduces a block to the four values that tell modes apart and looks them up in that day's list,
 * where the position found is the mode number.
 */
#include "legacy/text_modes.h"

#include <algorithm>

namespace kelvane {

text_mode_numbering::mode_signature mode_signature_of(const text_block& block) {
    return {block.pulse_period_us, block.mode_parameter, block.nhts, block.pts};
}

int text_mode_number(text_mode_numbering& numbering, const std::string& site_name, int full_year, int day_of_year,
                     text_kind kind, const text_mode_numbering::mode_signature& mode) {
    std::vector<text_mode_numbering::mode_signature>& modes = numbering.days[{site_name, full_year, day_of_year, kind}];
    const auto found = std::find(modes.begin(), modes.end(), mode);
    if (found != modes.end()) return static_cast<int>(found - modes.begin());
    // Modes are only appended, so numbers already given out stay valid; a new day's empty list
    // gives 0.
    modes.push_back(mode);
    return static_cast<int>(modes.size()) - 1;
}

}  // namespace kelvane
