// The one place where binary fields are taken apart and put together. Every
// multi-byte value in the profiler's files is little-endian; the readers below
// work on byte views with an offset and never cast packed structs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace kelvane {

// Reads outside the view give 0 and writes outside it are dropped: a damaged
// file may hold anything, and no field access may leave its buffer.
inline std::int16_t read_i16_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset]) |
                                     (static_cast<std::uint16_t>(bytes[offset + 1]) << 8));
}

inline std::uint16_t read_u16_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(read_i16_le(bytes, offset));
}

inline std::int32_t read_i32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
    std::uint32_t v = static_cast<std::uint32_t>(bytes[offset]) |
                      (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
                      (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
                      (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    return static_cast<std::int32_t>(v);
}

inline std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(read_i32_le(bytes, offset));
}

// Copies n 4-byte values stored at offset into out bit for bit, as floats;
// values not wholly inside the view read as 0, as read_u32_le gives them.
inline void read_f32_le_values(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t n, float* out) {
    const std::size_t inside = offset > bytes.size() ? 0 : std::min(n, (bytes.size() - offset) / 4);
    if constexpr (std::endian::native == std::endian::little) {
        if (inside != 0) std::memcpy(out, bytes.data() + offset, inside * 4);
    } else {
        for (std::size_t k = 0; k < inside; ++k) out[k] = std::bit_cast<float>(read_u32_le(bytes, offset + 4 * k));
    }
    std::fill(out + inside, out + n, 0.0f);
}

inline void write_i16_le(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return;
    auto v = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(v & 0xff);
    bytes[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void write_i32_le(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return;
    auto v = static_cast<std::uint32_t>(value);
    for (std::size_t k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>((v >> (8 * k)) & 0xff);
}

}  // namespace kelvane
