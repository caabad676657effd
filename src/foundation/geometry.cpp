/*
 * Implements rectangle intersection and overlap area, a comparison that treats empty rectangles as
 * equal, and row-vector 4x4 matrix products.
 */
#include "foundation/geometry.h"

#include <algorithm>

namespace kv {

TRect TRect::Intersect(const TRect& o) const {
    TRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
    // Disjoint rectangles produce an inverted result, which becomes the default rectangle:
    // {0,0,10,10} and {20,0,30,10} give {20,0,10,10}, so the function returns {}.
    if (r.IsEmpty()) return {};
    return r;
}

int64_t TRect::OverlapArea(const TRect& o) const {
    TRect r = Intersect(o);
    return int64_t(r.Width()) * r.Height();
}

bool SameRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty() && b.IsEmpty()) return true;
    return a == b;
}

TMatrix4 TMatrix4::Identity() {
    TMatrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

TMatrix4 TMatrix4::operator*(const TMatrix4& o) const {
    TMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            // Each element is summed in double and rounded to float once.
            for (int k = 0; k < 4; ++k) s += double(m[i][k]) * o.m[k][j];
            r.m[i][j] = float(s);
        }
    return r;
}

void TMatrix4::Transform(const double in[4], double out[4]) const {
    for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += in[k] * m[k][j];
        out[j] = s;
    }
}

}  // namespace kv
