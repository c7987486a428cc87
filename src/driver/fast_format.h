// printf-exact number formatting without snprintf, for the output lines. Each
// function writes at out and returns the end of what it wrote; the caller
// provides room (fixed_field_max for a fixed-point field, int_field_max for an
// integer field).
#pragma once

#include <cstdint>

namespace kelvane {

// Enough for any double in %.3f (309 digits before the point) and padding.
inline constexpr int fixed_field_max = 352;
inline constexpr int int_field_max = 24;

// "%W.3f": right-aligned in width W; inf, -inf, nan and -nan as printf prints them.
// Blanks may be stored up to 16 bytes from out even past the field's end
// (inside the room); whatever the caller writes next covers them.
char* put_fixed3(char* out, double value, int width);
// "%Wd" / "%Wld": right-aligned decimal in width W (0 for no padding).
char* put_int(char* out, std::int64_t value, int width);
// "%0Wd": zero-padded to width W, the sign before the zeros.
char* put_int_zero_padded(char* out, std::int64_t value, int width);
// "%-Ws": left-aligned text padded with blanks to width W, never cut.
char* put_text_left(char* out, const char* text, int width);

}  // namespace kelvane
