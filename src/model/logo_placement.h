#pragma once
// Where the show's logo goes: a point of the slide area and an anchor of the logo picture,
// both in percent from -100 (left or top edge) through 0 (centre) to 100 (right or bottom
// edge), chosen by the logo position and pushed inwards by the logo offset.

#include <cstdint>

#include "foundation/geometry.h"

namespace kv {

struct TShowOptions;

// The logo's rectangle in the window: area is the slide area, slide_* the slides' design
// size (its proportions against the area's stretch the logo alike), image_* the logo
// picture's size. An empty picture gives an empty rectangle.
// How far the logo picture is reduced before it is drawn: its size is halved (rounding up)
// while both sides stay at least twice the target, the target height being the logo size in
// percent of the area height and the target width following the picture's proportions.
// Halving stops at 1 pixel. A target under one pixel high, or an empty picture, gives no
// logo (shown false).
struct TLogoReduction {
    bool shown = false;
    int32_t width = 0, height = 0;  // the size after halving
    int levels = 0;                 // how many times it was halved
};
TLogoReduction ReduceLogo(const TShowOptions& options, double area_height, int32_t image_width,
                          int32_t image_height);

TRect LogoRect(const TShowOptions& options, const TRect& area, int32_t slide_width, int32_t slide_height,
               int32_t image_width, int32_t image_height);

}  // namespace kv
