#include "driver/noise_decibels.h"

#include <cstdlib>

namespace kelvane {

namespace noise_decibels_detail {

void release_slots::operator()(memo_slot* slots) const { std::free(slots); }

const noise_columns& fill_slot(memo_slot& slot, std::uint64_t key, std::int16_t pts, float noise) {
    slot.columns = {prepared_fixed3_field(noise_decibels_of(static_cast<double>(noise))),
                    summed_noise_decibels_of(pts, static_cast<double>(noise))};
    slot.key = key;
    return slot.columns;
}

}  // namespace noise_decibels_detail

// calloc gives memory whose pages the system fills with zeros when they are
// first touched, and the all-zero slot is an empty one.
noise_memo::noise_memo()
    : table(static_cast<noise_decibels_detail::memo_slot*>(
          std::calloc(noise_decibels_detail::slot_count, sizeof(noise_decibels_detail::memo_slot)))),
      spare{} {}

}  // namespace kelvane
