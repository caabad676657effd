#pragma once
// Small geometry value types shared by the model, the drawer and the device layer:
// integer points and rectangles, float points, 3D vectors and 4x4 matrices.

#include <cstdint>

namespace kv {

struct TPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Integer rectangle, right and bottom exclusive.
struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    TRect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    TRect Intersect(const TRect& o) const;
    // Overlap area; 0 when they do not overlap.
    int64_t OverlapArea(const TRect& o) const;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Equal, where two empty rectangles count as equal whatever their coordinates: a window
// that keeps an empty size must not be re-initialised every frame.
bool SameRect(const TRect& a, const TRect& b);

struct TPointF {
    float x = 0, y = 0;
};

struct TVec3 {
    double x = 0, y = 0, z = 0;
};

// Row-vector 4x4 matrix: a point is transformed as p' = p * M, translation in the fourth
// row. m[r][c] is element _(r+1)(c+1).
struct TMatrix4 {
    float m[4][4] = {};

    static TMatrix4 Identity();
    TMatrix4 operator*(const TMatrix4& o) const;
    // (x, y, z, w) * M.
    void Transform(const double in[4], double out[4]) const;
};

}  // namespace kv
