#pragma once
// The hue, saturation, lightness model on a 0..255 scale that colour filters, button themes
// and the navigation bar's tint share. Hue runs 42.5 steps per sixth of a turn (0 red,
// 85 green, 170 blue); for lightness 128 or more the saturation's divisor is 511 - max - min.
// The round trip is not exactly the identity (pure red comes back as 255, 1, 1): callers
// that shift by nothing skip the model altogether.

#include <cstdint>

namespace kv {

struct THslColor {
    int h = 0;  // 0..255
    int s = 0;  // 0..255
    int l = 0;  // 0..255
};

struct TRgbColor {
    uint8_t r = 0, g = 0, b = 0;
};

THslColor RgbToHsl(uint8_t r, uint8_t g, uint8_t b);
TRgbColor HslToRgb(THslColor hsl);

// Adds dh to the hue (wrapped into 0..255 by whole turns of 256) and ds, dl to saturation
// and lightness (clamped into 0..255). The caller turns its own units into steps: filters
// round, buttons and the navigation bar divide as integers.
THslColor ShiftHsl(THslColor hsl, int dh, int ds, int dl);

// Shift of one colour through the model; the identity when all three steps are 0.
TRgbColor ShiftRgb(uint8_t r, uint8_t g, uint8_t b, int dh, int ds, int dl);

// Shifts every pixel of `count` four-byte pixels laid out B, G, R, A; alpha is kept.
void ShiftHslBgra(uint8_t* pixels, std::size_t count, int dh, int ds, int dl);

}  // namespace kv
