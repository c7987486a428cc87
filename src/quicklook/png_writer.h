// A raster as the bytes of a PNG file (8-bit RGBA, no interlace), made with
// libpng in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "quicklook/raster.h"

namespace kelvane {

// Throws std::runtime_error when libpng fails (an empty raster, say).
std::vector<std::uint8_t> encode_png(const rgba_raster& raster);

}  // namespace kelvane
