/*
 * Computes the slide size in the drawing surface from the design size, fit mode and percent
 * scales, and centres that slide rectangle in the drawing.
 */
#include "engine/slide_geometry.h"

#include <algorithm>
#include <cmath>

#include "foundation/exceptions.h"

namespace kv {

namespace {

// Nearest, ties to even, kept inside 32 bits.
int32_t Round(double x) {
    // Non-finite input gives 0; the clamp keeps the cast inside int32_t.
    if (!std::isfinite(x)) return 0;
    return int32_t(std::clamp(std::nearbyint(x), -2147483647.0, 2147483647.0));
}

}  // namespace

TSlideGeometry ComputeSlideGeometry(const TGeometryInput& in) {
    TSlideGeometry g;
    g.drawing_width = in.drawing_width;
    g.drawing_height = in.drawing_height;
    // From version 13 the aspect is the design size's; older shows use the drawing's (4:3 when it
    // has no height) unless a positive ratio is given.
    if (in.minor_version >= 13) {
        if (in.design_height <= 0) throw TCommonException("ZeroSize of Presentation!");
        g.aspect = double(in.design_width) / in.design_height;
    } else {
        g.aspect = in.drawing_height <= 0 ? 1.333333333 : double(in.drawing_width) / in.drawing_height;
        if (in.has_ratio && std::isfinite(in.ratio) && in.ratio > 0) g.aspect = in.ratio;
    }
    g.centre_x = float(in.drawing_width * 0.5);
    g.centre_y = float(in.drawing_height * 0.5);

    // Fixed size never exceeds the design size: 800x600 in 1920x1080 compares 1.78 >= 1.33, so
    // height is min(600, 1080) = 600 and width 800.
    if (in.fixed_size && in.design_width > 0 && in.design_height > 0) {
        const double dw = in.design_width, dh = in.design_height;
        if (in.drawing_height > 0 && double(in.drawing_width) / in.drawing_height >= dw / dh) {
            g.height = std::min(in.design_height, in.drawing_height);
            g.width = Round(g.height * dw / dh);
        } else {
            g.width = std::min(in.design_width, in.drawing_width);
            g.height = Round(g.width * dh / dw);
        }
        return g;
    }

    // A non-positive or non-finite scale counts as 100 %.
    const float sx = in.scale_x > 0 && std::isfinite(in.scale_x) ? in.scale_x : 100;
    const float sy = in.scale_y > 0 && std::isfinite(in.scale_y) ? in.scale_y : 100;
    const int32_t a = Round(in.drawing_width / double(sx) * 100);
    const int32_t b = Round(in.drawing_height / double(sy) * 100);
    int32_t w = a, h = b;
    // At 4:3, a=1920, b=1080 gives w=1440, h=1080; inside scales by min(1.33, 1) = 1 and keeps it,
    // cover by 1/min(0.75, 1) = 1.33, giving 1920x1440.
    if (in.fit != kFitStretch) {
        w = Round(b * g.aspect);
        h = b;
        if (w > 0 && h > 0) {
            float factor = in.fit == kFitCover ? 1.0f / std::min(float(w) / a, float(h) / b)
                                               : std::min(float(a) / w, float(b) / h);
            if (std::isfinite(factor) && factor != 1.0f) {
                w = Round(w * double(factor));
                h = Round(h * double(factor));
            }
        }
    }
    w = Round(w * double(sx) / 100);
    h = Round(h * double(sy) / 100);
    // An odd size grows to even only while it stays below the drawing's.
    if (w % 2 != 0 && w < in.drawing_width) ++w;
    if (h % 2 != 0 && h < in.drawing_height) ++h;
    g.width = std::max(w, 0);
    g.height = std::max(h, 0);
    return g;
}

TRect TSlideGeometry::SlideRect() const {
    const int32_t left = Round(centre_x - width / 2.0), top = Round(centre_y - height / 2.0);
    TRect r{std::max(0, left), std::max(0, top), std::min(drawing_width, left + width),
            std::min(drawing_height, top + height)};
    // A slide lying wholly outside the drawing gives the empty default rectangle.
    if (r.IsEmpty()) return {};
    return r;
}

}  // namespace kv
