// The two dB columns of a height line that come from the noise: 10 log10 of
// the noise, and 10 log10 of the noise summed over the mode's points. A day's
// noise values repeat (they are decoded from a few hundred stored codes), so
// both results are remembered for the float and pts they were worked out for
// and given again, bit for bit, when the same pair comes back. The memo is
// the writer's: each run holds its own (run_state), so runs in one process,
// one after another or side by side, share nothing.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/fast_format.h"
#include "platform/strict_float.h"

KELVANE_STRICT_FLOAT_BEGIN

namespace kelvane {

// The writer's expressions; the remembered results are exactly these.
inline double noise_decibels_of(double noise) { return 10.0 * std::log10(noise); }
inline double summed_noise_decibels_of(std::int16_t pts, double noise) {
    return 10.0 * std::log10(static_cast<double>(pts) * noise);
}

// The noise in dB is column 5 of the first set's height lines as it stands,
// so its field of 8 is remembered with it.
struct noise_columns {
    fixed3_field noise_db;   // noise_decibels_of(noise) and its field
    double summed_noise_db;  // summed_noise_decibels_of(pts, noise)
};

namespace noise_decibels_detail {

// One direct-mapped memo: a slot holds the key it was filled for, so a
// lookup either finds that very key or works the values out again and takes
// the slot. Every bit pattern, NaNs and both zeros included, is a key like
// any other; the flag bit keeps every key apart from an empty slot.
//
// The slot comes from the float's exponent and leading mantissa bits: the
// noise levels of neighbouring stored codes (a factor of 10^0.001 apart) then
// fall in neighbouring slots, so a day's levels, which span a few dB, take a
// compact run of slots without evicting one another.
inline constexpr int slot_bits = 13;
inline constexpr int dropped_mantissa_bits = 14;  // about 1.7 slots per step of the full code
inline constexpr std::uint64_t filled = std::uint64_t{1} << 48;

inline constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
inline constexpr std::uint32_t slot_mask = (std::uint32_t{1} << slot_bits) - 1;

// All bits zero is an empty slot.
struct memo_slot {
    std::uint64_t key = 0;
    noise_columns columns{};
};

struct release_slots {
    void operator()(memo_slot* slots) const;
};

inline std::uint64_t key_of(std::int16_t pts, float noise) {
    return filled | (std::uint64_t{static_cast<std::uint16_t>(pts)} << 32) | std::bit_cast<std::uint32_t>(noise);
}

inline std::uint32_t slot_index(std::int16_t pts, float noise) {
    // Each pts shifts the run of slots its levels take.
    const std::uint32_t spread = static_cast<std::uint16_t>(pts) * 2654435761u;
    return (std::bit_cast<std::uint32_t>(noise) >> dropped_mantissa_bits) + (spread >> 19);
}

const noise_columns& fill_slot(memo_slot& slot, std::uint64_t key, std::int16_t pts, float noise);

}  // namespace noise_decibels_detail

// One writer's memo. Its slot_count slots (320 KiB) come zero-filled from the
// system, so a run's memory holds only the pages its noise levels fall in. If
// they cannot be had, the memo is its one spare slot: every lookup still
// gives the same columns, only worked out more often.
struct noise_memo {
    noise_memo();
    std::unique_ptr<noise_decibels_detail::memo_slot[], noise_decibels_detail::release_slots> table;
    noise_decibels_detail::memo_slot spare;
};

// The memo as its lookups use it: where its slots are and the mask of their
// index. Taken once for a record's height lines and held in registers there;
// good while the memo stays where it is.
struct noise_memo_slots {
    noise_decibels_detail::memo_slot* slots;
    std::uint32_t mask;
};

inline noise_memo_slots slots_of(noise_memo& memo) {
    using namespace noise_decibels_detail;
    return memo.table ? noise_memo_slots{memo.table.get(), slot_mask} : noise_memo_slots{&memo.spare, 0};
}

// Both columns of a noise float (widened) and pts, as the memo holds them:
// the reference stays good until the next lookup in the same memo.
inline const noise_columns& noise_decibel_columns(noise_memo_slots memo, std::int16_t pts, float noise) {
    using namespace noise_decibels_detail;
    const std::uint64_t key = key_of(pts, noise);
    memo_slot& slot = memo.slots[slot_index(pts, noise) & memo.mask];
    return slot.key == key ? slot.columns : fill_slot(slot, key, pts, noise);
}

inline const noise_columns& noise_decibel_columns(noise_memo& memo, std::int16_t pts, float noise) {
    return noise_decibel_columns(slots_of(memo), pts, noise);
}

}  // namespace kelvane

KELVANE_STRICT_FLOAT_END
