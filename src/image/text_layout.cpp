#include "image/text_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/log.h"
#include "image/outline_raster.h"
#include "image/pixel_format.h"

namespace kv {

namespace {

// Outline points one picture draws at most (a long text of ordinary glyphs needs a few
// hundred thousand).
constexpr size_t kMaxPicturePoints = size_t(1) << 25;

// The glyph's own units per font unit of the text.
double GlyphFactor(const TVectorGlyph& g, const TGlyph& glyph) {
    return double(g.size) / glyph.design_size;
}

// Layout numbers come from show data: whole pixels stay well inside int.
int Whole(double v) {
    return int(std::clamp(std::isfinite(v) ? v : 0.0, -1e9, 1e9));
}

// A bar's pixels: its top above the baseline at the position, its thickness whole pixels
// (at least one) running down.
double BarThickness(double thickness, double s) {
    return std::max(1.0, std::nearbyint(thickness * s));
}

// How far below the baseline a bar reaches.
double BarBottom(double position, double thickness, double s) {
    return -position * s + BarThickness(thickness, s);
}

// A row of white pixels with the alphas of a plane's row; in blocks of 16, which the
// compiler makes vector code of.
void WhiteWithAlpha(const uint8_t* __restrict alpha, uint32_t* __restrict out, int n) {
    int x = 0;
    for (; x + 16 <= n; x += 16)
        for (int k = 0; k < 16; ++k) out[x + k] = uint32_t(alpha[x + k]) << 24 | 0x00FFFFFFu;
    for (; x < n; ++x) out[x] = uint32_t(alpha[x]) << 24 | 0x00FFFFFFu;
}

bool Drawable(const TVectorGlyph& g, const TGlyphPtr& glyph) {
    return glyph && std::isfinite(g.size) && glyph->design_size > 0;
}

}  // namespace

TLineMetrics MeasureLine(const TVectorText& text, const std::vector<TGlyphPtr>& glyphs, size_t line) {
    TLineMetrics m;
    const auto& vg = text.lines[line];
    bool any = false;
    double left = 0, right = 0, start = 0, end = 0, ascent = 0, descent = 0;
    for (size_t j = 0; j < vg.size(); ++j) {
        if (!Drawable(vg[j], glyphs[j])) continue;
        const TGlyph& g = *glyphs[j];
        const double k = GlyphFactor(vg[j], g);
        const double x = vg[j].x, a = g.before * k, b = g.width * k, c = g.after * k;
        const double lo = std::min({x, x + a, x + a + b, x + a + b + c});
        const double hi = std::max({x, x + a, x + a + b, x + a + b + c});
        if (!any) {
            left = lo;
            right = hi;
            start = x;
            end = x + a + b + c;
            ascent = g.ascent * k;
            descent = g.descent * k;
            any = true;
        } else {
            left = std::min(left, lo);
            right = std::max(right, hi);
            start = std::min(start, x);
            end = std::max(end, x + a + b + c);
            ascent = std::max(ascent, g.ascent * k);
            descent = std::max(descent, g.descent * k);
        }
    }
    if (!any) {
        m.ascent = text.ascent;
        m.descent = text.descent;
        return m;
    }
    m.left_overhang = left - start;
    m.width = end - start;
    m.right_overhang = end - right;
    m.ascent = ascent;
    m.descent = descent;
    m.start = start;
    return m;
}

TTextLayout LayoutVectorText(const TVectorText& text, const TTextLayoutOptions& o, const TFontCache& fonts) {
    TTextLayout L;
    const double s = std::isfinite(o.scale) && o.scale > 0 ? o.scale : 1;
    const double A = text.ascent, D = text.descent, h = A + D;
    const size_t n = text.lines.size();
    L.glyphs.resize(n);
    L.metrics.resize(n);
    std::vector<TTextBox> boxes(n);
    std::vector<double> y(n, 0);
    double widest = 0, left_over = 0, right_over = 0, top = 0, bottom = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& line = text.lines[i];
        L.glyphs[i].reserve(line.size());
        for (const TVectorGlyph& g : line) L.glyphs[i].push_back(fonts.Find(g.font_key, g.index));
        const TLineMetrics& m = L.metrics[i] = MeasureLine(text, L.glyphs[i], i);
        boxes[i] = {0, Whole(std::floor(-A * s)), Whole(std::ceil(m.width * s)), Whole(std::ceil(D * s))};
        if (i > 0) y[i] = y[i - 1] + h * s * (1 + o.line_spacing / 200.0);
        widest = std::max(widest, double(boxes[i].right - boxes[i].left));
        left_over = std::max(left_over, -m.left_overhang * s);
        right_over = std::max(right_over, -m.right_overhang * s);
        top = std::max(top, m.ascent * s);
        bottom = std::max(bottom, m.descent * s);
    }
    // Bars reach the picture's edge even where no glyph does: a line without descenders
    // keeps its underline.
    if (o.style & kTextUnderline) bottom = std::max(bottom, BarBottom(text.underline_position, text.underline_thickness, s));
    if (o.style & kTextStrikeOut) top = std::max(top, text.strikeout_position * s);
    const double total = (n ? y[n - 1] : 0) + h * s;
    const double w = std::ceil(left_over) + std::nearbyint(widest) + std::ceil(right_over) + 2;
    const double ht = std::ceil(top - s * A) + std::nearbyint(total) + std::ceil(bottom - s * D) + 2;
    // Sizes stay within int; the callers bound the scale far below this.
    L.width = std::max(1, Whole(w));
    L.height = std::max(1, Whole(ht));
    L.line_height = h * s;
    L.left_over = left_over;
    L.top = top;
    L.line_x.resize(n);
    L.line_y.resize(n);
    L.line_boxes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double x = o.offset_x + 1;
        const double ly = y[i] + o.offset_y + 1;
        const TTextBox& b = boxes[i];
        if (o.align == kAlignCenter) x += std::nearbyint(widest) / 2 - (b.left + b.right) / 2.0;
        else if (o.align == kAlignRight) x += std::nearbyint(widest) - b.right;
        L.line_x[i] = x;
        L.line_y[i] = ly;
        const int bx = Whole(std::nearbyint(x)), by = Whole(std::nearbyint(ly + s * A));
        L.line_boxes[i] = {b.left + bx, b.top + by, b.right + bx, b.bottom + by};
    }
    return L;
}

TRef<TDirectBitmap> RenderVectorText(const TVectorText& text, const TTextLayout& L, const TTextLayoutOptions& o) {
    auto bitmap = MakeRef<TDirectBitmap>(L.width, L.height, PfA8R8G8B8());
    // The coverage goes into a plane of alphas first, then into the white picture in one
    // pass.
    std::vector<uint8_t> plane(size_t(bitmap->Width()) * size_t(bitmap->Height()));
    DrawVectorText(text, L, o, plane.data());
    const int w = bitmap->Width();
    for (int y = 0; y < bitmap->Height(); ++y)
        WhiteWithAlpha(plane.data() + size_t(y) * size_t(w), reinterpret_cast<uint32_t*>(bitmap->Row(y)), w);
    return bitmap;
}

void DrawVectorText(const TVectorText& text, const TTextLayout& L, const TTextLayoutOptions& o, uint8_t* plane) {
    const double s = std::isfinite(o.scale) && o.scale > 0 ? o.scale : 1;
    TRasterHelper raster(plane, L.width, L.height, size_t(std::max(L.width, 0)));
    // Outline points drawn so far: a show's streams could name huge glyphs many times over.
    size_t budget = kMaxPicturePoints;
    for (size_t i = 0; i < text.lines.size() && i < L.glyphs.size(); ++i) {
        const double base_x = L.line_x[i] + L.left_over, base_y = L.line_y[i] + L.top;
        const auto& line = text.lines[i];
        for (size_t j = 0; j < line.size(); ++j) {
            const TGlyphPtr& glyph = L.glyphs[i][j];
            if (!Drawable(line[j], glyph) || glyph->path.empty()) continue;
            if (glyph->path.size() > budget) {
                LogMessage("Text picture cut short: too many outline points");
                return;
            }
            budget -= glyph->path.size();
            const double f = s * GlyphFactor(line[j], *glyph);
            const double ox = base_x + s * line[j].x, oy = base_y;
            const auto& p = glyph->path;
            auto X = [&](size_t k) { return ox + p[k].x * f; };
            auto Y = [&](size_t k) { return oy + p[k].y * f; };
            for (size_t k = 0; k < p.size();) {
                switch (p[k].command) {
                    case kPathMove: raster.MoveTo(X(k), Y(k)); k += 1; break;
                    case kPathLine: raster.LineTo(X(k), Y(k)); k += 1; break;
                    case kPathQuad: raster.QuadTo(X(k), Y(k), X(k + 1), Y(k + 1)); k += 2; break;
                    case kPathCubic: raster.CubicTo(X(k), Y(k), X(k + 1), Y(k + 1), X(k + 2), Y(k + 2)); k += 3; break;
                    default: raster.Close(); k += 1; break;
                }
            }
            raster.Fill();
        }
        // Bars: a position is the top of the bar above the baseline; the thickness runs down.
        const TLineMetrics& m = L.metrics[i];
        const double x0 = base_x + s * m.start, x1 = x0 + s * m.width;
        auto bar = [&](double position, double thickness) {
            if (!(x1 > x0)) return;
            const double t = std::nearbyint(base_y - position * s);
            const double th = BarThickness(thickness, s);
            raster.Rectangle(x0, t, x1, t + th);
            raster.Fill();
        };
        if (o.style & kTextUnderline) bar(text.underline_position, text.underline_thickness);
        if (o.style & kTextStrikeOut) bar(text.strikeout_position, text.strikeout_thickness);
    }
}

}  // namespace kv
