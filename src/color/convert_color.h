#pragma once
// Single colours of objects (fills, borders, texts, shadows, backgrounds) for the display.

#include <cstdint>

#include "color/color_profile.h"

namespace kv {

// The colour (blue in bits 0-7, green 8-15, red 16-23) converted from "sRGB" to the
// profile through its table. Without a profile the display profile is used when one is set;
// with none, or when the profile has no table, the colour comes back unchanged. The bits
// above red are kept.
uint32_t ConvertColor(TColorProfile* profile, uint32_t color);

// What objects call for their plain colours: ConvertColor to the display unless colour
// management is off.
uint32_t ManagedColor(uint32_t color);

}  // namespace kv
