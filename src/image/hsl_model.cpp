/*
 * Converts colours between RGB and the 0..255 hue, saturation, lightness model, and shifts them
 * inside it. RgbToHsl and HslToRgb are the two directions, and ShiftHsl moves a colour within the
 * model. ShiftRgb and ShiftHslBgra chain the three steps for one colour or for a run of BGRA
 * pixels, and skip the round trip when every step is zero.
 */
#include "image/hsl_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kv {
namespace {

// Round half to even, as every colour formula of the filters does.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

int Clamp255(int v) { return std::clamp(v, 0, 255); }

}  // namespace

THslColor RgbToHsl(uint8_t r, uint8_t g, uint8_t b) {
    const int hi = std::max({r, g, b});
    const int lo = std::min({r, g, b});
    THslColor out;
    // The midpoint of max and min, rounded half to even: max 255, min 0 gives 127.5, which becomes
    // 128.
    out.l = RoundEven((hi + lo) / 2.0);
    if (hi == lo) return out;
    const double span = hi - lo;
    const double divisor = out.l >= 128 ? 511.0 - hi - lo : static_cast<double>(hi + lo);
    out.s = RoundEven(span * 255.0 / divisor);
    double sixth;
    if (r == hi)
        sixth = (g - b) / span;
    else if (g == hi)
        sixth = 2.0 + (b - r) / span;
    else
        sixth = 4.0 + (r - g) / span;
    // A negative sixth, where red is the largest and blue exceeds green, wraps by 255. For example
    // r 255, g 0, b 255 gives sixth -1, then -42.5, which rounds to -42 and wraps to 213.
    int h = RoundEven(42.5 * sixth);
    if (h < 0) h += 255;
    if (h > 255) h -= 255;
    out.h = h;
    return out;
}

TRgbColor HslToRgb(THslColor hsl) {
    if (hsl.s == 0) {
        const auto v = static_cast<uint8_t>(Clamp255(hsl.l));
        return {v, v, v};
    }
    const double s = hsl.s, l = hsl.l;
    const double q = l >= 128 ? (s + l - s * l / 255.0) / 255.0 : l * (s + 255.0) / 65025.0;
    const double p = 2.0 * l / 255.0 - q;
    auto channel = [&](double x) {
        if (x < 0) x += 255;
        if (x > 255) x -= 255;
        double f;
        if (x < 42.5)
            f = p + (q - p) * x / 42.5;
        else if (x < 127.5)
            f = q;
        else if (x < 170)
            f = p + (q - p) * (170 - x) / 42.5;
        else
            f = p;
        return static_cast<uint8_t>(Clamp255(RoundEven(255.0 * f)));
    };
    return {channel(hsl.h + 85.0), channel(hsl.h), channel(hsl.h - 85.0)};
}

THslColor ShiftHsl(THslColor hsl, int dh, int ds, int dl) {
    // C++ % keeps the sign of the dividend, so a negative sum needs the extra turn: hue 0 with dh
    // -10 gives -10, then 246.
    int h = (hsl.h + dh) % 256;
    if (h < 0) h += 256;
    return {h, Clamp255(hsl.s + ds), Clamp255(hsl.l + dl)};
}

TRgbColor ShiftRgb(uint8_t r, uint8_t g, uint8_t b, int dh, int ds, int dl) {
    if (dh == 0 && ds == 0 && dl == 0) return {r, g, b};
    return HslToRgb(ShiftHsl(RgbToHsl(r, g, b), dh, ds, dl));
}

void ShiftHslBgra(uint8_t* pixels, std::size_t count, int dh, int ds, int dl) {
    if (dh == 0 && ds == 0 && dl == 0) return;
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        const TRgbColor c = HslToRgb(ShiftHsl(RgbToHsl(pixels[2], pixels[1], pixels[0]), dh, ds, dl));
        pixels[0] = c.b;
        pixels[1] = c.g;
        pixels[2] = c.r;
    }
}

}  // namespace kv
