#pragma once
// Where the slides lie in the drawing surface: the slide size from the design size, the
// fit mode and the scales, and the slide rectangle centred in the drawing.

#include <cstdint>

#include "foundation/geometry.h"

namespace kv {

enum TSlideFit : int32_t { kFitInside = 0, kFitCover = 1, kFitStretch = 2 };

struct TGeometryInput {
    int32_t design_width = 0, design_height = 0;  // [Main] opt_scr_width x opt_scr_height
    bool fixed_size = false;                      // opt_scr_fullfixedsize
    int32_t minor_version = 13;
    bool has_ratio = false;  // opt_scr_ratio (older shows)
    double ratio = 0;
    int32_t drawing_width = 0, drawing_height = 0;
    int32_t fit = kFitInside;
    float scale_x = 100, scale_y = 100;  // percent
};

struct TSlideGeometry {
    double aspect = 1;
    float centre_x = 0, centre_y = 0;
    int32_t width = 0, height = 0;  // the slide size
    int32_t drawing_width = 0, drawing_height = 0;

    // The slide's rectangle in the drawing, clipped to it.
    TRect SlideRect() const;
};

// Raises "ZeroSize of Presentation!" for a show of version 13 or later without a height.
TSlideGeometry ComputeSlideGeometry(const TGeometryInput& in);

}  // namespace kv
