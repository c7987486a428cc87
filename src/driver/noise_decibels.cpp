// One direct-mapped memo per column, keyed by the float's bits (and pts):
// a slot holds the key it was filled for, so a lookup either finds that very
// key or works the value out again and takes the slot. Every bit pattern,
// NaNs and both zeros included, is a key like any other.
//
// The slot comes from the float's exponent and leading mantissa bits: the
// noise levels of neighbouring stored codes (a factor of 10^0.001 apart) then
// fall in neighbouring slots, so a day's levels, which span a few dB, take a
// compact run of slots without evicting one another.
#include "driver/noise_decibels.h"

#include <array>
#include <bit>
#include <cstddef>

namespace kelvane {

namespace {

constexpr int slot_bits = 13;
// About 1.7 slots per step of the full encoding's noise code.
constexpr int dropped_mantissa_bits = 14;
// Set in every filled slot's key, so that no key equals an empty slot.
constexpr std::uint64_t filled = std::uint64_t{1} << 48;

struct memo_slot {
    std::uint64_t key = 0;
    double value = 0.0;
};

using decibel_memo = std::array<memo_slot, std::size_t{1} << slot_bits>;

decibel_memo noise_memo;
decibel_memo summed_memo;

std::uint64_t key_of(std::int16_t pts, float noise) {
    return filled | (std::uint64_t{static_cast<std::uint16_t>(pts)} << 32) | std::bit_cast<std::uint32_t>(noise);
}

memo_slot& slot_of(decibel_memo& memo, std::int16_t pts, float noise) {
    // Each pts shifts the run of slots its levels take.
    const std::uint32_t spread = static_cast<std::uint16_t>(pts) * 2654435761u;
    const std::uint32_t index = (std::bit_cast<std::uint32_t>(noise) >> dropped_mantissa_bits) + (spread >> 19);
    return memo[index & ((std::uint32_t{1} << slot_bits) - 1)];
}

}  // namespace

double noise_decibels(float noise) {
    const std::uint64_t key = key_of(0, noise);
    memo_slot& slot = slot_of(noise_memo, 0, noise);
    if (slot.key != key) {
        slot.value = noise_decibels_of(static_cast<double>(noise));
        slot.key = key;
    }
    return slot.value;
}

double summed_noise_decibels(std::int16_t pts, float noise) {
    const std::uint64_t key = key_of(pts, noise);
    memo_slot& slot = slot_of(summed_memo, pts, noise);
    if (slot.key != key) {
        slot.value = summed_noise_decibels_of(pts, static_cast<double>(noise));
        slot.key = key;
    }
    return slot.value;
}

}  // namespace kelvane
