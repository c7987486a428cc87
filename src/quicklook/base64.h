// Base64 (the standard alphabet, padded with '='), for the panels' PNG
// images embedded in the page as data URLs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelvane {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace kelvane
