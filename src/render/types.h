#pragma once
// Small value types of the render layer: rectangles, points, matrices, the universal
// vertex record and surface formats.

#include <cstdint>
#include <string>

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

// The program's universal vertex, handed to vertex lists: 96 bytes.
struct TUniversalVertex {
    float x = 0, y = 0, z = 0;
    float tex[8][2] = {};
    uint32_t diffuse = 0;   // ARGB
    uint32_t specular = 0;  // ARGB
    float nx = 0, ny = 0, nz = 0;
};
static_assert(sizeof(TUniversalVertex) == 96, "the universal vertex is 96 bytes");

// A box of a volume texture, right, bottom and back exclusive.
struct TBox {
    int32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

// Pixel layouts of device surfaces and of read-back buffers. 32-bit layouts are named by
// their byte order in memory: BGRA32 is the 32-bit ARGB value little-endian.
enum class TSurfaceFormat : uint8_t {
    BGRA32 = 0,  // colour with alpha
    BGRX32 = 1,  // colour, alpha byte unused (reads as 255)
    R5G6B5 = 2,  // 16-bit colour, red in the top bits
    L8 = 3,      // 8-bit luminance
    RGBA32 = 4,  // colour with alpha, red first (read-back buffers only)
};

int BytesPerPixel(TSurfaceFormat format);
const char* SurfaceFormatName(TSurfaceFormat format);

}  // namespace kv
