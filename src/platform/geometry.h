#pragma once
// Rectangles of the window framework, in pixels, with the right and bottom edges
// exclusive (a rectangle at 0,0 of 640 x 480 has right 640 and bottom 480).

#include <cstdint>

namespace kv {

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    static TRect FromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
        return {x, y, x + width, y + height};
    }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const TRect&) const = default;
};

}  // namespace kv
