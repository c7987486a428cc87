/*
 * Packs three bytes at a time into a 24-bit number and writes it as four characters of six bits
 * each, padding a shorter last group to four characters.
 */
#include "quicklook/base64.h"

namespace kelvane {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t k = 0;
    for (; k + 3 <= bytes.size(); k += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[k]} << 16) | (std::uint32_t{bytes[k + 1]} << 8) | bytes[k + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - k;
    // One byte left gives two characters and "==", two bytes give three characters and "="; the
    // bits that no byte fills are zero.
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[k]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[k + 1]} << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace kelvane
