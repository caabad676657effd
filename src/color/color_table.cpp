/*
 * Builds the identity colour table and looks single colours up in a table by trilinear
 * interpolation. Step maps an 8-bit component to a grid index and a 16-bit fraction. Blend then
 * mixes two neighbouring grid texels with that fraction.
 */
#include "color/color_table.h"

#include <algorithm>

namespace kv {

TRef<TDirectBitmap> MakeIdentityColorTable() {
    auto table = MakeRef<TDirectBitmap>(kColorTableSide, kColorTableRows, PfR8G8B8());
    for (int i = 0; i < kColorTableSide; ++i)
        for (int j = 0; j < kColorTableSide; ++j) {
            uint8_t* row = table->Row(i * kColorTableSide + j);
            for (int k = 0; k < kColorTableSide; ++k) {
                row[3 * k + 0] = uint8_t(ColorGridValue(i));
                row[3 * k + 1] = uint8_t(ColorGridValue(j));
                row[3 * k + 2] = uint8_t(ColorGridValue(k));
            }
        }
    return table;
}

bool IsColorTableShape(const TBitmap& table) {
    const int bytes = table.Format().BytesPerPixel();
    return table.Width() == kColorTableSide && table.Height() == kColorTableRows && (bytes == 3 || bytes == 4);
}

namespace {

// One component's place on the grid: n = s >> 16 and the fraction f = (s + n) mod 65536,
// with s = x * 7967 (so 255 lands on the last point with f = 65535).
struct TGridStep {
    int n;
    int f;
};

// For x = 128: s = 1019776, n = 15 and f = 36751 (about 0.56), between grid values 123 and 132.
// For x = 255: n = 30 and f = 65535, which Blend turns into point 31.
TGridStep Step(uint32_t x) {
    const int s = int(x) * 7967;
    const int n = s >> 16;
    return {n, (s + n) & 0xFFFF};
}

int Blend(int lower, int upper, int f) {
    if (f == 0) return lower;
    if (f == 65535) return upper;
    // Rounds to nearest; both ends return exactly, so 0 and 255 hit grid points without rounding.
    return lower + (f * (upper - lower) + 32767) / 65536;
}

}  // namespace

uint32_t InterpolateColorTable(const TBitmap& table, uint32_t color) {
    if (!IsColorTableShape(table)) return color;
    const int pixel = table.Format().BytesPerPixel();
    const TGridStep red = Step((color >> 16) & 0xFF), green = Step((color >> 8) & 0xFF), blue = Step(color & 0xFF);
    // Keeps the upper neighbour within the grid.
    const int k1 = std::min(red.n + 1, kColorTableSide - 1);
    const int j1 = std::min(green.n + 1, kColorTableSide - 1);
    const int i1 = std::min(blue.n + 1, kColorTableSide - 1);
    uint32_t out = color & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        // Along red within a row, then along green between rows, then along blue between blocks.
        auto along_red = [&](int i, int j) {
            const uint8_t* row = table.Row(i * kColorTableSide + j);
            return Blend(row[pixel * red.n + c], row[pixel * k1 + c], red.f);
        };
        auto along_green = [&](int i) { return Blend(along_red(i, green.n), along_red(i, j1), green.f); };
        const int v = Blend(along_green(blue.n), along_green(i1), blue.f);
        // Texel byte c is blue, green and red for c = 0, 1 and 2, the same order as the colour's
        // bytes counted from bit 0.
        out |= uint32_t(v & 0xFF) << (8 * c);
    }
    return out;
}

}  // namespace kv
