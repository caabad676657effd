#pragma once
// Small value types of the render layer: the universal vertex record and surface formats.
// Rectangles, points and matrices are the foundation's (foundation/geometry.h).

#include <cstdint>
#include <string>

#include "foundation/geometry.h"

namespace kv {

// The program's universal vertex, handed to vertex lists: 96 bytes.
struct TUniversalVertex {
    float x = 0, y = 0, z = 0;
    float tex[8][2] = {};
    uint32_t diffuse = 0;   // ARGB
    uint32_t specular = 0;  // ARGB
    float nx = 0, ny = 0, nz = 0;
};
static_assert(sizeof(TUniversalVertex) == 96, "the universal vertex is 96 bytes");

// A rectangle in floating point (source rectangles in pixels or texels), right and bottom
// exclusive.
struct TRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsEmpty() const { return !(right > left) || !(bottom > top); }
};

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
