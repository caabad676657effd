#pragma once
// The one reader of project colours (object keys and effect descriptions). Written forms:
//   "#RRGGBB"            hexadecimal red, green, blue
//   "N"                  a decimal 24-bit number; which byte is red depends on where the
//                        colour is written (TDecimalColorOrder)
//   either, then ",A"    alpha 0-255 (larger values count as 255)
//   "R,G,B" or "R,G,B,A" each 0-255
// Any other form gives the caller's default. Results are ARGB: blue in the lowest byte,
// then green, red and alpha.

#include <cstdint>
#include <string_view>

namespace kv {

// The byte order of the decimal form.
enum class TDecimalColorOrder {
    RedLow,   // 0x00BBGGRR: the keys of objects
    BlueLow,  // 0x00RRGGBB: the keys of effect descriptions ("color" of a curl)
};

uint32_t ParseColorValue(std::string_view text, uint32_t def,
                         TDecimalColorOrder order = TDecimalColorOrder::RedLow);

inline uint32_t MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace kv
