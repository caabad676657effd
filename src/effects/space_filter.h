#pragma once
// The base of the 3D transitions (flip, swap, page curl): draw filters that place the cells
// of a slide's picture in slide space (x, y in target pixels, depth away from the viewer)
// instead of emitting flat polygons. The device projects them through the drawing
// context's camera, whose eye stands the frame's height in front of the middle of the
// frame, and interpolates the picture perspective-correctly over each triangle.

#include <cstdint>

#include "effects/draw_filter.h"
#include "foundation/geometry.h"

namespace kv {

class TSpaceFilter : public TDrawFilter {
public:
    // The easing of the swap and of the flip at non-linear speed: 2p^2 below 0.5,
    // 1 - 2(1 - p)^2 from there on.
    static double Ease(double p);
    // Depths nearer than this (pixels, negative: in front of the slide plane) are moved back
    // to it: a vertex at the eye or behind it would turn the projection inside out.
    double NearestDepth() const;

protected:
    using TDrawFilter::TDrawFilter;

    // How a point of the picture is placed in slide space.
    struct TPlace {
        virtual ~TPlace() = default;
        virtual TVec3 At(double x, double y) const = 0;
    };
    // Every cell of the controller's grid inside the effect rectangle (cut to it; cells
    // outside are skipped) as two triangles whose corners place puts in space, with colour
    // multiplying the picture.
    void EmitCells(TEffController& c, const TPlace& place, uint32_t color) const;
};

// An opaque grey of level 0 ... 255 as a vertex colour.
inline uint32_t GreyColor(int32_t level) {
    const uint32_t g = uint32_t(level < 0 ? 0 : level > 255 ? 255 : level);
    return 0xFF000000u | g << 16 | g << 8 | g;
}

}  // namespace kv
