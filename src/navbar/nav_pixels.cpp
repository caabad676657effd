/*
 * Pixel routines for the navigation bars on B, G, R, A straight-alpha bitmaps: making, converting,
 * cutting and greying pictures, and laying them onto a target by plain blend, tiling, bilinear
 * stretch or edge-keeping stretch, plus clearing and hue turning. Each drawing routine first cuts
 * its destination to the clip and the target's bounds, then walks rows through Row() and hands
 * every source pixel to Over. StretchNavEdges is built from up to three StretchNavBitmap calls.
 * Only CutNavBitmap checks the format; the drawing routines read four bytes per pixel, so callers
 * pass pictures already run through ToNavFormat.
 */
#include "navbar/nav_pixels.h"

#include <algorithm>
#include <cmath>

#include "image/hsl_model.h"

namespace kv {

namespace {

// Straight-alpha "over": the picture's pixel s laid on the target's pixel d (B, G, R, A).
inline void Over(uint8_t* d, const uint8_t* s) {
    // sa is the source alpha; a fully transparent source leaves the target pixel untouched.
    const uint32_t sa = s[3];
    if (sa == 0) return;
    // An opaque source, or an empty target, is copied as is, which also skips the division below.
    if (sa == 255 || d[3] == 0) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
        return;
    }
    // da is the target alpha still visible under the source; e.g. sa 128 over d[3] 255 gives da =
    // 255·127/255 = 127 and a = 255.
    const uint32_t da = d[3] * (255 - sa) / 255;
    const uint32_t a = sa + da;
    // Each colour is the alpha-weighted mean of source and target, and + a/2 rounds it; a is at
    // least sa, so it is never zero here.
    for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * sa + d[c] * da + a / 2) / a);
    d[3] = uint8_t(a);
}

bool IsNavFormat(const TBitmap& b) {
    // The format is compared by the address of the shared descriptor object, not by value.
    return &b.Format() == &PfA8R8G8B8();
}

TRect Bounds(const TBitmap& b) {
    return {0, 0, b.Width(), b.Height()};
}

}  // namespace

TRect UniteNavRects(const TRect& a, const TRect& b) {
    // An empty rectangle is skipped, so a default TRect can seed a union without pulling it
    // towards the origin.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

TRef<TDirectBitmap> NewNavBitmap(int32_t width, int32_t height) {
    // The product is taken in 64 bits; e.g. 8192 × 8192 passes the side test but exceeds
    // kMaxNavImagePixels (4,194,304), so it gives nullptr.
    if (width < 1 || height < 1 || width > kMaxNavImageSide || height > kMaxNavImageSide ||
        int64_t(width) * height > kMaxNavImagePixels)
        return nullptr;
    return MakeRef<TDirectBitmap>(width, height, PfA8R8G8B8());
}

TRef<TBitmap> ToNavFormat(TRef<TBitmap> picture) {
    // A picture already in the bars' format comes back as the same object, without a copy.
    if (!picture || IsNavFormat(*picture)) return picture;
    return ConvertBitmap(*picture, PfA8R8G8B8());
}

TRef<TDirectBitmap> CutNavBitmap(const TBitmap* picture, const TRect& rect) {
    if (!picture || !IsNavFormat(*picture)) return nullptr;
    // rect is cut to the picture first, so a rectangle partly outside yields only its inside part.
    const TRect r = rect.Intersect(Bounds(*picture));
    if (r.IsEmpty()) return nullptr;
    TRef<TDirectBitmap> out = NewNavBitmap(r.Width(), r.Height());
    if (!out) return nullptr;
    for (int32_t y = 0; y < r.Height(); ++y)
        std::copy_n(picture->Row(r.top + y) + size_t(r.left) * 4, size_t(r.Width()) * 4, out->Row(y));
    return out;
}

void MakeNavGray(TBitmap& bitmap, bool quarter_alpha) {
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.Row(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 4) {
            // Integer mean, truncated: 10, 11, 12 gives 11, and 0, 0, 1 gives 0.
            const uint8_t g = uint8_t((p[0] + p[1] + p[2]) / 3);
            p[0] = p[1] = p[2] = g;
            // The right shift by two divides alpha by four, e.g. 255 becomes 63.
            if (quarter_alpha) p[3] = uint8_t(p[3] >> 2);
        }
    }
}

void ClearNavRect(TBitmap& target, const TRect& rect) {
    // Only the part inside the target is zeroed, alpha included.
    const TRect r = rect.Intersect(Bounds(target));
    if (r.IsEmpty()) return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::fill_n(target.Row(y) + size_t(r.left) * 4, size_t(r.Width()) * 4, 0);
}

void BlendNavBitmap(TBitmap& target, const TBitmap& picture, int32_t x, int32_t y, const TRect& clip) {
    // The picture's placed rectangle in target pixels, cut to the clip and to the target.
    const TRect r =
        TRect{x, y, x + picture.Width(), y + picture.Height()}.Intersect(clip).Intersect(Bounds(target));
    if (r.IsEmpty()) return;
    for (int32_t ty = r.top; ty < r.bottom; ++ty) {
        uint8_t* d = target.Row(ty) + size_t(r.left) * 4;
        // Source row and column are the target position minus (x, y); since r lies inside the
        // placed rectangle, they stay inside the picture.
        const uint8_t* s = picture.Row(ty - y) + size_t(r.left - x) * 4;
        for (int32_t tx = r.left; tx < r.right; ++tx, d += 4, s += 4) Over(d, s);
    }
}

void TileNavBitmap(TBitmap& target, const TBitmap& picture, const TRect& cell, const TRect& clip) {
    const int32_t pw = picture.Width(), ph = picture.Height();
    // An empty picture would make the modulo below divide by zero.
    if (pw < 1 || ph < 1) return;
    const TRect r = cell.Intersect(clip).Intersect(Bounds(target));
    if (r.IsEmpty()) return;
    for (int32_t ty = r.top; ty < r.bottom; ++ty) {
        uint8_t* d = target.Row(ty) + size_t(r.left) * 4;
        // Rows wrap from the cell's top: e.g. ph 10, cell.top 5, ty 27 reads picture row 2; ty
        // never lies above cell.top, so the remainder is never negative.
        const uint8_t* row = picture.Row((ty - cell.top) % ph);
        for (int32_t tx = r.left; tx < r.right; ++tx, d += 4)
            Over(d, row + size_t((tx - cell.left) % pw) * 4);
    }
}

void StretchNavBitmap(TBitmap& target, const TBitmap& picture, const TNavRectF& from, const TRect& to,
                      const TRect& clip) {
    const int32_t pw = picture.Width(), ph = picture.Height();
    // The negated comparisons also reject NaN edges in from.
    if (pw < 1 || ph < 1 || to.IsEmpty() || !(from.right > from.left) || !(from.bottom > from.top)) return;
    const TRect r = to.Intersect(clip).Intersect(Bounds(target));
    if (r.IsEmpty()) return;
    // Source pixels per target pixel; e.g. from 0..30 drawn 10 wide gives sx = 3.
    const double sx = (from.right - from.left) / to.Width(), sy = (from.bottom - from.top) / to.Height();
    // Samples stay inside the part `from`, so a neighbouring part never bleeds in.
    const double min_x = std::max(0.0, from.left), max_x = std::min(double(pw), from.right) - 1;
    const double min_y = std::max(0.0, from.top), max_y = std::min(double(ph), from.bottom) - 1;
    // A from that lies wholly outside the picture leaves nothing to sample.
    if (max_x < min_x || max_y < min_y) return;
    for (int32_t ty = r.top; ty < r.bottom; ++ty) {
        // Pixel centres are mapped: e.g. from.top 0, to.top 0, sy 3 and ty 0 give fy = 0.5·3 − 0.5
        // = 1.0; the integer part is the upper sample row.
        const double fy = std::clamp(from.top + (ty - to.top + 0.5) * sy - 0.5, min_y, max_y);
        // y1 is held at max_y, so the lower neighbour never leaves from; on the last row y0 equals
        // y1 and wy has no effect.
        const int32_t y0 = int32_t(fy), y1 = std::min(y0 + 1, int32_t(max_y));
        const double wy = fy - y0;
        const uint8_t* row0 = picture.Row(y0);
        const uint8_t* row1 = picture.Row(y1);
        uint8_t* d = target.Row(ty) + size_t(r.left) * 4;
        for (int32_t tx = r.left; tx < r.right; ++tx, d += 4) {
            const double fx = std::clamp(from.left + (tx - to.left + 0.5) * sx - 0.5, min_x, max_x);
            const int32_t x0 = int32_t(fx), x1 = std::min(x0 + 1, int32_t(max_x));
            const double wx = fx - x0;
            const uint8_t* p[4] = {row0 + x0 * 4, row0 + x1 * 4, row1 + x0 * 4, row1 + x1 * 4};
            const double w[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
            // Weighted by alpha, so transparent neighbours do not darken the edge.
            double a = 0, c[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // Each neighbour's weight is scaled by its alpha, so colours are summed
                // premultiplied and divided by the total alpha below.
                const double wa = w[k] * p[k][3];
                a += wa;
                for (int j = 0; j < 3; ++j) c[j] += wa * p[k][j];
            }
            // All four neighbours transparent: the target pixel stays as it was.
            if (a <= 0) continue;
            uint8_t s[4];
            for (int j = 0; j < 3; ++j) s[j] = uint8_t(std::clamp(c[j] / a + 0.5, 0.0, 255.0));
            // The weights sum to 1, so the result's alpha is the bilinear mean of the four alphas.
            s[3] = uint8_t(std::clamp(a + 0.5, 0.0, 255.0));
            Over(d, s);
        }
    }
}

void StretchNavEdges(TBitmap& target, const TBitmap& picture, int32_t left_edge, int32_t right_edge,
                     const TRect& to, const TRect& clip) {
    const int32_t pw = picture.Width(), ph = picture.Height();
    if (pw < 1 || ph < 1 || to.IsEmpty()) return;
    // The edges in the picture, and their widths on the target.
    const int32_t le = std::clamp(left_edge, 0, pw), re = std::clamp(right_edge, 0, pw - le);
    int32_t l = le, r = re;
    const int32_t w = to.Width();
    if (l + r > w) {
        // Too narrow for both edges: they share what there is.
        l = int32_t(int64_t(le) * w / (le + re));
        r = w - l;
    }
    const double h = ph;
    // The left edge: picture columns 0..le onto l target columns, full height.
    if (l > 0)
        StretchNavBitmap(target, picture, {0, 0, double(le), h}, {to.left, to.top, to.left + l, to.bottom},
                         clip);
    if (r > 0)
        StretchNavBitmap(target, picture, {double(pw - re), 0, double(pw), h},
                         {to.right - r, to.top, to.right, to.bottom}, clip);
    // The middle is drawn only when target room is left between the edges and the picture has
    // columns between them.
    if (to.left + l < to.right - r && pw - re > le)
        StretchNavBitmap(target, picture, {double(le), 0, double(pw - re), h},
                         {to.left + l, to.top, to.right - r, to.bottom}, clip);
}

void TurnNavHue(TBitmap& target, const TRect& rect, int32_t degrees) {
    // E.g. 90 degrees gives 90·256/360 = 64 steps; 1 degree truncates to 0 steps.
    const int32_t steps = int32_t(int64_t(degrees) * 256 / 360);
    if (degrees == 0) return;
    const TRect r = rect.Intersect(Bounds(target));
    if (r.IsEmpty()) return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        ShiftHslBgra(target.Row(y) + size_t(r.left) * 4, size_t(r.Width()), steps, 0, 0);
}

}  // namespace kv
