#pragma once
// The pixel work of the navigation bars, on 32-bit bitmaps of straight (not premultiplied)
// alpha laid out B, G, R, A ("A8R8G8B8"). Every drawing call takes a clip rectangle in the
// target's pixels and touches nothing outside it or outside the target.

#include <cstdint>

#include "foundation/geometry.h"
#include "image/bitmap.h"

namespace kv {

// The largest side of a bar's picture, and the most pixels it may have (16 MiB); anything
// larger is an author's slip.
inline constexpr int32_t kMaxNavImageSide = 8192;
inline constexpr int64_t kMaxNavImagePixels = int64_t(1) << 22;

struct TNavRectF {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The smallest rectangle holding both (an empty one adds nothing).
TRect UniteNavRects(const TRect& a, const TRect& b);

// A transparent bitmap, or nullptr when a side is not in 1..kMaxNavImageSide or there are
// more than kMaxNavImagePixels.
TRef<TDirectBitmap> NewNavBitmap(int32_t width, int32_t height);
// The picture in the bars' pixel format (a copy when it is in another), nullptr for none.
TRef<TBitmap> ToNavFormat(TRef<TBitmap> picture);
// The rectangle (left, top, width, height) of a picture as a bitmap of its own, clipped to
// the picture; nullptr when nothing of it lies inside.
TRef<TDirectBitmap> CutNavBitmap(const TBitmap* picture, const TRect& rect);
// Grey: red, green and blue become (R + G + B) / 3; with quarter_alpha alpha becomes A / 4.
void MakeNavGray(TBitmap& bitmap, bool quarter_alpha);

// Clears a rectangle to transparent black.
void ClearNavRect(TBitmap& target, const TRect& rect);
// Lays a picture over the target with its top-left corner at (x, y), alpha blended.
void BlendNavBitmap(TBitmap& target, const TBitmap& picture, int32_t x, int32_t y, const TRect& clip);
// Repeats a picture from the top-left corner of `cell` to fill it, alpha blended.
void TileNavBitmap(TBitmap& target, const TBitmap& picture, const TRect& cell, const TRect& clip);
// The part `from` of a picture stretched onto `to`, alpha blended, sampled bilinearly.
void StretchNavBitmap(TBitmap& target, const TBitmap& picture, const TNavRectF& from, const TRect& to,
                      const TRect& clip);
// A picture stretched onto `to` with its left and right edges of the given widths (in the
// picture's pixels) kept at their own width, only the middle stretched across; the height is
// stretched whole. Edges wider than `to` shrink to share it.
void StretchNavEdges(TBitmap& target, const TBitmap& picture, int32_t left_edge, int32_t right_edge,
                     const TRect& to, const TRect& clip);
// Turns the hue of every pixel of the rectangle by `degrees` (hue steps of the 0..255 model:
// degrees x 256 / 360, integer division); 0 leaves it.
void TurnNavHue(TBitmap& target, const TRect& rect, int32_t degrees);

}  // namespace kv
