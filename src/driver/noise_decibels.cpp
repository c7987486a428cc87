#include "driver/noise_decibels.h"

namespace kelvane::noise_decibels_detail {

std::array<memo_slot, std::size_t{1} << slot_bits> memo;

const noise_columns& fill_slot(memo_slot& slot, std::uint64_t key, std::int16_t pts, float noise) {
    slot.columns = {prepared_fixed3_field(noise_decibels_of(static_cast<double>(noise))),
                    summed_noise_decibels_of(pts, static_cast<double>(noise))};
    slot.key = key;
    return slot.columns;
}

}  // namespace kelvane::noise_decibels_detail
