// The block copy of 4-byte values must give, for every bit pattern and at
// every offset, exactly what reading the values one by one gives, zeros for
// the values the view does not hold whole included.
#include "platform/little_endian.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<std::uint32_t> one_by_one(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t n) {
    std::vector<std::uint32_t> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(kelvane::read_u32_le(bytes, offset + 4 * k));
    return out;
}

std::vector<std::uint32_t> as_block(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t n) {
    std::vector<float> values(n, 1.0f);
    kelvane::read_f32_le_values(bytes, offset, n, values.data());
    std::vector<std::uint32_t> out;
    for (const float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

TEST(little_endian, block_of_values_is_the_values_read_one_by_one) {
    // NaNs with payloads, both zeros, subnormals and infinities among them.
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t v : {0x7fc00001u, 0xffa12345u, 0x80000000u, 0x00000001u, 0x7f800000u, 0xff800000u,
                                  0x3f800000u, 0x00000000u})
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    std::mt19937 random(3);
    for (int k = 0; k < 4000; ++k) bytes.push_back(static_cast<std::uint8_t>(random()));

    const std::span<const std::uint8_t> all(bytes);
    for (std::size_t offset = 0; offset < 40; ++offset) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            ASSERT_EQ(as_block(all, offset, n), one_by_one(all, offset, n)) << offset << " " << n;
        }
    }
    // Views that end inside a value or before the values asked for.
    for (std::size_t size = 0; size < 24; ++size) {
        const std::span<const std::uint8_t> cut = all.first(size);
        for (std::size_t offset = 0; offset < 30; offset += 3) {
            ASSERT_EQ(as_block(cut, offset, 8), one_by_one(cut, offset, 8)) << size << " " << offset;
        }
    }
}

}  // namespace
