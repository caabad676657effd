#pragma once
// Colour values of object keys. Written forms:
//   "#RRGGBB"            hexadecimal red, green, blue
//   "N"                  a decimal 24-bit number with red in the low byte (0x00BBGGRR)
//   either, then ",A"    alpha 0-255 (larger values count as 255)
//   "R,G,B" or "R,G,B,A" each 0-255
// Any other form gives the caller's default. Results are ARGB: blue in the lowest byte,
// then green, red and alpha.

#include <cstdint>
#include <string_view>

namespace kv {

uint32_t ParseColorValue(std::string_view text, uint32_t def);

inline uint32_t MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace kv
