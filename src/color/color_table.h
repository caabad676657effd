#pragma once
// Colour tables: 32 x 32 x 32 colours held as a 32 x 1024 "R8G8B8" bitmap. The texel at
// column k of row 32 i + j holds blue v(i), green v(j), red v(k), with v(n) = 8n + n / 4
// (0 ... 31 map to 0 ... 255). A transform applied to the identity table gives the table
// the drawer looks colours up in.

#include <cstdint>

#include "foundation/ref_ptr.h"
#include "image/bitmap.h"

namespace kv {

inline constexpr int kColorTableSide = 32;
inline constexpr int kColorTableRows = kColorTableSide * kColorTableSide;

// v(n) of the grid.
constexpr int ColorGridValue(int n) {
    return 8 * n + (n >> 2);
}

// A new identity table.
TRef<TDirectBitmap> MakeIdentityColorTable();
// True for a 32 x 1024 bitmap of 24 or 32 bits a pixel.
bool IsColorTableShape(const TBitmap& table);

// A colour (blue in bits 0-7, green 8-15, red 16-23) looked up in the table by trilinear
// interpolation in 16-bit fixed point: white gives the last grid value, black the first.
// The bits above red are kept as they are.
uint32_t InterpolateColorTable(const TBitmap& table, uint32_t color);

}  // namespace kv
