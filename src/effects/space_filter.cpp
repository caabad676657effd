/*
 * Shared helpers of the 3D filters: EmitCells cuts each grid cell to the effect rectangle, places
 * its corners through a TPlace, clamps their depth with NearestDepth, and adds two triangles per
 * cell to that cell's tile.
 */
#include "effects/space_filter.h"

#include <algorithm>
#include <cmath>

namespace kv {

double TSpaceFilter::Ease(double p) {
    // Worked: p = 0.25 gives 0.125 and p = 0.75 gives 0.875; both halves give 0.5 at p = 0.5.
    return p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
}

double TSpaceFilter::NearestDepth() const {
    // The eye stands the height of the drawer's target in front of the slide plane.
    const int32_t h = TargetRect().IsEmpty() ? Rect().Height() : TargetRect().Height();
    // A height of 1080 gives -972; a height of 0 still counts as 1.
    return -0.9 * std::max(h, 1);
}

void TSpaceFilter::EmitCells(TEffController& c, const TPlace& place, uint32_t color) const {
    const TRect& r = Rect();
    const double nearest = NearestDepth();
    auto corner = [&](double x, double y) {
        const TVec3 p = place.At(x, y);
        return TEffSpaceVertex{p.x, p.y, std::max(p.z, nearest), x, y, color};
    };
    for (int row = 0; row < c.RowCount(); ++row)
        for (int col = 0; col < c.ColumnCount(); ++col) {
            const TEffRect cell = c.Cell(col, row);
            const double l = std::max<double>(cell.left, r.left), rt = std::min<double>(cell.right, r.right);
            const double t = std::max<double>(cell.top, r.top), b = std::min<double>(cell.bottom, r.bottom);
            if (!(rt > l) || !(b > t)) continue;
            const TEffSpaceVertex q[4] = {corner(l, t), corner(rt, t), corner(rt, b), corner(l, b)};
            const TEffSpaceVertex tris[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
            c.Tile(col, row).AddSpaceTriangles(tris, 6);
        }
}

}  // namespace kv
