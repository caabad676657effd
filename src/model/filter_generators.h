#pragma once
// The registered colour filter types (model/object_filter.h lists them by name). Each
// rewrites look-up table texels by its formula; B, G, R are 0..255, "round" rounds half to
// even, results are clamped into 0..255 and alpha becomes 255.

#include "model/object_filter.h"

namespace kv {

// "Levels" (per channel): Min 0..255 (0), Med -100..100 (0), Max 0..255 (255).
TRef<TObjectFilter> MakeLevelsFilter();
// "Colorization" (mixing): Color (black), Amount 0..100 (100), Preset (a name only).
TRef<TObjectFilter> MakeColorizationFilter();
// "BrightContrast" (per channel): bright -100..100 (0), contrast -100..100 (0).
TRef<TObjectFilter> MakeBrightContrastFilter();
// "HSL" (mixing): Hue -180..180, Saturation -100..100, Lightness -100..100 (all 0).
TRef<TObjectFilter> MakeHslFilter();
// "Colorisation2" (mixing): as "Colorization".
TRef<TObjectFilter> MakeColorMultiplyFilter();
// "Colorisation3" (mixing): as "Colorization".
TRef<TObjectFilter> MakeDoubleColorMultiplyFilter();
// "Invert" (per channel): no parameters.
TRef<TObjectFilter> MakeInvertFilter();

// The presets of the colourisation family and their colours (RGB; Custom has none: 0).
struct TFilterPreset {
    std::string_view name;
    uint32_t rgb;
    bool has_color;
};
std::span<const TFilterPreset> ColorizationPresets();

}  // namespace kv
